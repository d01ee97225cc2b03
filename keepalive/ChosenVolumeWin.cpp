#include "ChosenVolume.h"

#include <windows.h>

namespace keepalive {

namespace {

std::string utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(std::size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring out(std::size_t(n - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

} // namespace

std::optional<SeenVolume> volumeAt(const std::string& root)
{
    const std::wstring wroot = wide(root);
    // A drive without medium is not there; the system asks no one about it.
    wchar_t guid[64] = {};
    if (!GetVolumeNameForVolumeMountPointW(wroot.c_str(), guid, DWORD(std::size(guid))))
        return std::nullopt;
    DWORD serial = 0;
    if (!GetVolumeInformationW(wroot.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    return SeenVolume{root, utf8(guid), serial};
}

std::vector<SeenVolume> seenVolumes()
{
    std::vector<SeenVolume> seen;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (1u << i)))
            continue;
        const std::string root = std::string(1, char('A' + i)) + ":\\";
        // Network and optical drives are no drive to keep spinning.
        const UINT type = GetDriveTypeA(root.c_str());
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE)
            continue;
        if (std::optional<SeenVolume> v = volumeAt(root))
            seen.push_back(std::move(*v));
    }
    return seen;
}

std::string volumeLabel(const std::string& root)
{
    wchar_t label[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(wide(root).c_str(), label, DWORD(std::size(label)), nullptr, nullptr, nullptr, nullptr,
                               0))
        return {};
    return utf8(label);
}

} // namespace keepalive
