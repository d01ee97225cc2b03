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

    bool open() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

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

std::optional<SeenVolume> volumeAt(const std::string& root, const VolumeQueries& queries)
{
    // A drive without medium is not there; the system asks no one about it.
    std::string guid;
    const bool named = queries.mountedVolume(root, guid);
    // Only a network share goes without a GUID path: its letter names it.
    if (!named && queries.driveType(root) != DRIVE_REMOTE)
        return std::nullopt;
    const RootHandle handle(root);
    std::uint32_t serial = 0;
    if (!handle.open() || (!queries.serial(handle.get(), serial) && named))
        return std::nullopt;
    return SeenVolume{root, named ? guid : root, serial};
}

std::vector<SeenVolume> seenVolumes(const VolumeQueries& queries)
{
    std::vector<SeenVolume> seen;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (1u << i)))
            continue;
        const std::string root = std::string(1, char('A' + i)) + ":\\";
        // Optical drives are no drive to keep spinning; a NAS's share is.
        const UINT type = queries.driveType(root);
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE && type != DRIVE_REMOTE)
            continue;
        if (std::optional<SeenVolume> v = volumeAt(root, queries))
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
