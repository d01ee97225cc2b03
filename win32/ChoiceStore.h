#pragma once

#include "keepalive/Choice.h"

#include <windows.h>

#include <string>
#include <vector>

using keepalive::Choice;

// The choice in the user's registry: under the key, "Minutes" and one
// subkey a drive under "Drives" (VolumePath, Serial, Label).
class ChoiceStore {
public:
    static constexpr const wchar_t* kKey = L"Software\\Halvorix\\Norvane";

    explicit ChoiceStore(HKEY root = HKEY_CURRENT_USER, std::wstring key = kKey);

    // What is stored; drives without a volume path are left out, and minutes
    // out of range read as the default.
    Choice load() const;
    // Replaces what is stored; false when the registry refuses.
    bool save(const Choice& choice) const;

private:
    HKEY m_root;
    std::wstring m_key;
};
