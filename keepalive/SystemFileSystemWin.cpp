#include "SystemFileSystem.h"

#include <windows.h>

namespace keepalive {

namespace {

constexpr std::size_t kMaxPath = 260;

FileSystem::OpenResult openFailed(DWORD err)
{
    return {std::nullopt, fileErrorFromWindows(err)};
}

HANDLE toHandle(FileSystem::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Takes over a file of the probe's name only when it is our own leftover.
HANDLE openOwnLeftover(const std::string& path, std::string_view line)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return INVALID_HANDLE_VALUE;
    constexpr DWORD notOurs = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (data.dwFileAttributes & notOurs) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    auto reject = [h](DWORD err) {
        CloseHandle(h);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    };
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return reject(GetLastError());
    if ((info.dwFileAttributes & (notOurs | FILE_ATTRIBUTE_READONLY)) || info.nNumberOfLinks != 1
        || info.nFileSizeHigh != 0 || info.nFileSizeLow > line.size())
        return reject(ERROR_FILE_EXISTS);
    char content[64];
    DWORD n = 0;
    if (!ReadFile(h, content, sizeof content, &n, nullptr))
        return reject(GetLastError());
    if (n != info.nFileSizeLow || std::string_view(content, n) != line.substr(0, n))
        return reject(ERROR_FILE_EXISTS);
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h))
        return reject(GetLastError());
    return h;
}

} // namespace

struct SystemFileSystem::HeldDirectories {
};

// Drive letters are not locked: the wait is kept only for the same interface.
SystemFileSystem::SystemFileSystem(std::chrono::milliseconds lockWait)
    : m_lockWait(lockWait)
{
}

std::vector<MountEntry> SystemFileSystem::mounts() const
{
    return {};
}

std::vector<std::string> SystemFileSystem::declaredMountPoints() const
{
    return {};
}

std::optional<std::string> SystemFileSystem::canonicalPath(const std::string& path) const
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return fullPath(path);
}

// Drive letters need neither: a letter is its drive's root.
std::optional<std::uint64_t> SystemFileSystem::mountIdAt(const std::string&) const
{
    return std::nullopt;
}

std::optional<VolumeName> SystemFileSystem::volumeName(const std::string&) const
{
    return std::nullopt;
}

std::string SystemFileSystem::fullPath(const std::string& path) const
{
    char full[kMaxPath];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return path;
    return std::string(full, n);
}

FileSystem::OpenResult SystemFileSystem::openProbeFile(const std::string& path, std::string_view line,
                                                       std::optional<std::uint64_t>)
{
    if (path.size() >= kMaxPath)
        return openFailed(ERROR_FILENAME_EXCED_RANGE);

    // A drive without medium or not ready fails here, before anything is created.
    char full[kMaxPath];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0)
        return openFailed(GetLastError());
    if (n >= sizeof full)
        return openFailed(ERROR_FILENAME_EXCED_RANGE);
    char volume[kMaxPath];
    if (!GetVolumePathNameA(full, volume, sizeof volume)
        || !GetVolumeInformationA(volume, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0))
        return openFailed(GetLastError());

    // CREATE_NEW never truncates a file that is already there; share mode 0
    // keeps every other opener out while the probe has the file. No
    // security attributes: the handle is not inherited, so a process started
    // meanwhile (a browser from the About dialog) cannot hold the file open
    // and make its delete fail.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        h = openOwnLeftover(path, line);
    if (h == INVALID_HANDLE_VALUE)
        return openFailed(GetLastError());
    return {reinterpret_cast<Handle>(h), {}};
}

FileError SystemFileSystem::write(Handle handle, std::string_view data)
{
    while (!data.empty()) {
        DWORD written = 0;
        if (!WriteFile(toHandle(handle), data.data(), static_cast<DWORD>(data.size()), &written, nullptr))
            return fileErrorFromWindows(GetLastError());
        if (written == 0)
            return fileErrorFromWindows(ERROR_WRITE_FAULT);
        data.remove_prefix(written);
    }
    return {};
}

FileError SystemFileSystem::close(Handle handle)
{
    if (!CloseHandle(toHandle(handle)))
        return fileErrorFromWindows(GetLastError());
    return {};
}

FileError SystemFileSystem::remove(const std::string& path)
{
    if (!DeleteFileA(path.c_str()))
        return fileErrorFromWindows(GetLastError());
    return {};
}

} // namespace keepalive
