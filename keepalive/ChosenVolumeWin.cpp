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

namespace {

// A handle on a root, to ask the volume questions of, as the probe does:
// Wine answers them by path with an error for some mounted filesystems.
class RootHandle {
public:
    explicit RootHandle(const std::string& root)
        : m_handle(CreateFileW(wide(root).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr))
    {
    }
    ~RootHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    RootHandle(const RootHandle&) = delete;
    RootHandle& operator=(const RootHandle&) = delete;

    // The serial and the label; false when the volume does not say.
    bool volume(DWORD& serial, std::wstring& label) const
    {
        wchar_t text[MAX_PATH + 1] = {};
        if (m_handle == INVALID_HANDLE_VALUE
            || !GetVolumeInformationByHandleW(m_handle, text, DWORD(std::size(text)), &serial, nullptr, nullptr,
                                              nullptr, 0))
            return false;
        label = text;
        return true;
    }

private:
    HANDLE m_handle;
};

} // namespace

std::optional<SeenVolume> volumeAt(const std::string& root)
{
    // A drive without medium is not there; the system asks no one about it.
    wchar_t guid[64] = {};
    if (!GetVolumeNameForVolumeMountPointW(wide(root).c_str(), guid, DWORD(std::size(guid))))
        return std::nullopt;
    DWORD serial = 0;
    std::wstring label;
    if (!RootHandle(root).volume(serial, label))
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
    DWORD serial = 0;
    std::wstring label;
    return RootHandle(root).volume(serial, label) ? utf8(label.c_str()) : std::string();
}

} // namespace keepalive
