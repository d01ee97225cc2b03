/*
 * Makes chosen local volumes answer like network shares, so that code for shares can be tested
 * without one. Each override first asks isShare, then either gives a share's answer, with the last
 * error set where it fails, or passes the question on to VolumeQueries.
 */
#include "ShareQueries.h"

#include <windows.h>

#include <algorithm>

ShareQueries::ShareQueries(std::vector<std::uint32_t> shares, bool givesSerial)
    : m_shares(std::move(shares))
    , m_givesSerial(givesSerial)
{
}

bool ShareQueries::isShare(void* handle) const
{
    std::uint32_t serial = 0;
    // The base class is named because the override of serial calls isShare itself, and the two
    // would call each other without end.
    return VolumeQueries::serial(handle, serial)
        && std::find(m_shares.begin(), m_shares.end(), serial) != m_shares.end();
}

bool ShareQueries::isShare(const std::string& root) const
{
    // Windows opens a directory, such as a drive's root, only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE h = CreateFileA(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool share = isShare(h);
    CloseHandle(h);
    return share;
}

bool ShareQueries::serial(void* handle, std::uint32_t& serial) const
{
    if (isShare(handle) && !m_givesSerial) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    return VolumeQueries::serial(handle, serial);
}

bool ShareQueries::guidPath(void* handle, std::wstring& path) const
{
    // As documented for VOLUME_NAME_GUID on a network share.
    if (isShare(handle)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return VolumeQueries::guidPath(handle, path);
}

bool ShareQueries::mountedVolume(const std::string& root, std::string& guidPath) const
{
    if (isShare(root)) {
        // Set after isShare, whose own system calls can change the last error.
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return VolumeQueries::mountedVolume(root, guidPath);
}

unsigned ShareQueries::driveType(const std::string& root) const
{
    return isShare(root) ? DRIVE_REMOTE : VolumeQueries::driveType(root);
}
