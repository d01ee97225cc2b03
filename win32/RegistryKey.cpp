/*
 * Wraps the Win32 registry calls so that a failure shows as an empty optional, false or a shorter
 * list, and the error code is dropped. The constructor leaves m_key null when the key does not
 * open, and the reading and writing members test that before they call Windows, so they can be
 * used on an unopened key. removeTree is static and works on a path, with no object needed.
 */
#include "RegistryKey.h"

RegistryKey::RegistryKey(HKEY root, const std::wstring& path, bool create)
{
    HKEY key = nullptr;
    // Write access is asked for even when the caller only reads, so a key the user may read but
    // not write does not open.
    const REGSAM access = KEY_READ | KEY_WRITE;
    const LSTATUS status = create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr)
                                  : RegOpenKeyExW(root, path.c_str(), 0, access, &key);
    if (status == ERROR_SUCCESS)
        m_key = key;
}

RegistryKey::~RegistryKey()
{
    if (m_key)
        RegCloseKey(m_key);
}

std::optional<std::wstring> RegistryKey::string(const wchar_t* name) const
{
    DWORD type = 0;
    DWORD size = 0;
    if (!m_key || RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // One unit more than reported: "ab" stored with its terminator reports 6 bytes, gets a buffer
    // of 4 units and comes back as 3, the last of which is stripped below. A value that outgrows
    // the buffer between the two queries gives nullopt.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::nullopt;
    // Stored with or without its terminator.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return value;
}

std::optional<DWORD> RegistryKey::dword(const wchar_t* name) const
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!m_key || RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD)
        return std::nullopt;
    return value;
}

bool RegistryKey::setString(const wchar_t* name, const std::wstring& value) const
{
    return m_key
        && RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t)))
        == ERROR_SUCCESS;
}

bool RegistryKey::setDword(const wchar_t* name, DWORD value) const
{
    return m_key
        && RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)
        == ERROR_SUCCESS;
}

bool RegistryKey::removeValue(const wchar_t* name) const
{
    if (!m_key)
        return false;
    const LSTATUS status = RegDeleteValueW(m_key, name);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::vector<std::wstring> RegistryKey::subkeys() const
{
    std::vector<std::wstring> names;
    for (DWORD i = 0; m_key; ++i) {
        wchar_t name[256];
        // Set anew on each turn, because the call overwrites it with the length of the name it
        // found, without the terminator.
        DWORD length = DWORD(std::size(name));
        if (RegEnumKeyExW(m_key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

bool RegistryKey::removeTree(HKEY root, const std::wstring& path)
{
    const LSTATUS status = RegDeleteTreeW(root, path.c_str());
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
    const LSTATUS removed = RegDeleteKeyW(root, path.c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}
