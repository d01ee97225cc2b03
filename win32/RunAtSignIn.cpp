/*
 * Writes, removes and reads one value under the Run key, opening the key afresh for each call and
 * making it only in enable.
 */
#include "RunAtSignIn.h"

#include "RegistryKey.h"

RunAtSignIn::RunAtSignIn(HKEY root)
    : m_root(root)
{
}

std::wstring RunAtSignIn::commandFor(const std::wstring& programPath)
{
    return L"\"" + programPath + L"\"";
}

std::wstring RunAtSignIn::ownProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A full buffer means the path was cut, so it doubles, from 260 to 520 units and on. A
        // failed call returns 0 and so ends here with an empty path.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool RunAtSignIn::enable(const std::wstring& programPath) const
{
    const RegistryKey key(m_root, kRunKey, true);
    return key.setString(kValueName, commandFor(programPath));
}

bool RunAtSignIn::disable() const
{
    const RegistryKey key(m_root, kRunKey, false);
    return !key.isOpen() || key.removeValue(kValueName);
}

std::optional<std::wstring> RunAtSignIn::command() const
{
    return RegistryKey(m_root, kRunKey, false).string(kValueName);
}
