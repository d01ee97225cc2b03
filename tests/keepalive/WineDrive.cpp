/*
 * Asks Wine's mount manager to define or remove a drive letter, then polls until the change shows
 * through ordinary file handles. A request is one buffer holding a fixed header with the Unix path
 * behind it. Removal is the same request without a path, so removeWineDrive goes through
 * defineWineDrive before it waits. Both waits try every 20 ms and give up after about 30 seconds.
 */
#include "WineDrive.h"

#include <windows.h>

#include <winioctl.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Wine's own mount manager request, as its mountmgr.h declares it.
constexpr DWORD kDefineUnixDrive = CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// The request's header. The offsets count bytes from the start of the whole buffer, and one left
// at 0 means that string is not sent.
struct UnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

} // namespace

bool defineWineDrive(char letter, const std::string& unixDir)
{
    // Filled with zeros, so the extra byte ends the path. With the header's 32 bytes, "/tmp/a"
    // gives a request of 39 bytes and a mountPointOffset of 32.
    std::vector<char> request(sizeof(UnixDrive) + unixDir.size() + 1, '\0');
    UnixDrive drive{};
    drive.size = ULONG(request.size());
    drive.type = unixDir.empty() ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED;
    drive.letter = WCHAR(letter);
    drive.mountPointOffset = unixDir.empty() ? 0 : USHORT(sizeof drive);
    std::memcpy(request.data(), &drive, sizeof drive);
    std::memcpy(request.data() + sizeof drive, unixDir.c_str(), unixDir.size());

    const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const bool defined = DeviceIoControl(manager, kDefineUnixDrive, request.data(), DWORD(request.size()), nullptr, 0,
                                         &returned, nullptr);
    // Kept across CloseHandle, which may set an error of its own, so that the caller reads the
    // request's.
    const DWORD err = GetLastError();
    CloseHandle(manager);
    SetLastError(err);
    return defined;
}

bool waitForSerial(char letter, DWORD serial)
{
    const std::string root = std::string(1, letter) + ":\\";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Opened afresh on each turn, as a handle from an earlier turn could still belong to the
        // old volume. A directory opens only with FILE_FLAG_BACKUP_SEMANTICS.
        const HANDLE h = CreateFileA(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        DWORD seen = 0;
        const bool told = GetVolumeInformationByHandleW(h, nullptr, 0, &seen, nullptr, nullptr, nullptr, 0);
        CloseHandle(h);
        if (told && seen == serial)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool removeWineDrive(char letter, const std::string& windowsPath)
{
    if (!defineWineDrive(letter, {}))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const HANDLE h = CreateFileA(windowsPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        char named[MAX_PATH] = {};
        // Returns 0 on failure, which the length test below turns into another turn of the loop.
        const DWORD n = GetFinalPathNameByHandleA(h, named, MAX_PATH, VOLUME_NAME_DOS);
        CloseHandle(h);
        // "\\\\?\\" and the path as it was opened.
        if (n > 4 && lstrcmpiA(named + 4, windowsPath.c_str()) == 0)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string unixPath(const std::string& windowsPath)
{
    using Lookup = char*(CDECL*)(const WCHAR*);
    // Only Wine's kernel32 exports this function, so a null pointer means real Windows.
    const auto lookup = reinterpret_cast<Lookup>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    if (!lookup)
        return {};
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* path = lookup(wide.c_str());
    if (!path)
        return {};
    // Copied first, because the buffer goes back to the process heap on the next line.
    const std::string result = path;
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}
