#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One open registry key, closed with the object.
class RegistryKey {
public:
    // Opens path under root for reading and writing, making it with create;
    // check with isOpen().
    RegistryKey(HKEY root, const std::wstring& path, bool create);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool isOpen() const { return m_key != nullptr; }
    HKEY handle() const { return m_key; }

    std::optional<std::wstring> string(const wchar_t* name) const;
    std::optional<DWORD> dword(const wchar_t* name) const;
    bool setString(const wchar_t* name, const std::wstring& value) const;
    bool setDword(const wchar_t* name, DWORD value) const;
    // True also when there was no such value.
    bool removeValue(const wchar_t* name) const;
    std::vector<std::wstring> subkeys() const;

    // Removes path under root with everything under it; true also when it
    // was not there.
    static bool removeTree(HKEY root, const std::wstring& path);

private:
    HKEY m_key = nullptr;
};
