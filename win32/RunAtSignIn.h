#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The value that has Windows start the companion at the user's sign-in:
// "Norvane" under HKCU's Run key, its data the program's quoted full path.
class RunAtSignIn {
public:
    static constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* kValueName = L"Norvane";

    explicit RunAtSignIn(HKEY root = HKEY_CURRENT_USER);

    bool enable(const std::wstring& programPath) const;
    // True also when it was not there.
    bool disable() const;
    std::optional<std::wstring> command() const;

    // The data for a program: its path in quotes, so a space in it is no
    // end of the program's name.
    static std::wstring commandFor(const std::wstring& programPath);
    // This process's own program.
    static std::wstring ownProgram();

private:
    HKEY m_root;
};
