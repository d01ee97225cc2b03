/*
 * Asks Win32 for a volume's serial number, its GUID path and its drive type, by open handle or by
 * root path. The queries that return bool write their output argument only on success, so a
 * caller's old value survives a failure.
 */
#include "VolumeQueries.h"

#include <windows.h>

namespace keepalive {

bool VolumeQueries::serial(void* handle, std::uint32_t& serial) const
{
    DWORD s = 0;
    if (!GetVolumeInformationByHandleW(handle, nullptr, 0, &s, nullptr, nullptr, nullptr, 0))
        return false;
    serial = s;
    return true;
}

bool VolumeQueries::guidPath(void* handle, std::wstring& path) const
{
    wchar_t text[2 * MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleW(handle, text, DWORD(std::size(text)), VOLUME_NAME_GUID);
    if (n == 0)
        return false;
    // Given too small a buffer, the call returns the size it needs instead of 0, so a result of
    // 520 or more means text holds no usable path.
    if (n >= std::size(text)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    path.assign(text, n);
    return true;
}

bool VolumeQueries::mountedVolume(const std::string& root, std::string& guidPath) const
{
    char path[50];
    if (!GetVolumeNameForVolumeMountPointA(root.c_str(), path, sizeof path))
        return false;
    guidPath = path;
    return true;
}

unsigned VolumeQueries::driveType(const std::string& root) const
{
    return GetDriveTypeA(root.c_str());
}

const VolumeQueries& systemVolumeQueries()
{
    static const VolumeQueries system;
    return system;
}

} // namespace keepalive
