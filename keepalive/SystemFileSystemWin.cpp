#include "SystemFileSystem.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cwchar>
#include <cctype>
#include <cwctype>
#include <mutex>
#include <vector>

namespace keepalive {

namespace {

constexpr std::size_t kMaxPath = 260;
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L); // STATUS_OBJECT_NAME_COLLISION
constexpr NTSTATUS kIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);  // STATUS_FILE_IS_A_DIRECTORY

FileSystem::OpenResult openFailed(DWORD err)
{
    return {std::nullopt, fileErrorFromWindows(err)};
}

HANDLE toHandle(FileSystem::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// What tells two volumes apart: Wine gives a drive letter one GUID path
// whatever is mapped to it, and Windows may reuse one for a reformatted stick.
// A drive with no GUID path (a network share) is its letter or folder, with
// its serial where it gives one.
struct VolumeId {
    std::wstring guidPath; // "\\?\Volume{...}\"; empty for a drive that has none
    std::string place;     // the root it was reached at, where it has no GUID path
    DWORD serial = 0;
    bool operator==(const VolumeId&) const = default;
};

// The root as one text for one place: "z:\" and "Z:\" are one letter.
std::string placeOf(const std::string& root)
{
    std::string place = root;
    for (char& c : place)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (place.empty() || place.back() != '\\')
        place += '\\';
    return place;
}

// The volume a handle lies on, asked of the handle itself: whatever the
// letter or folder it was opened by (root) leads to now.
std::optional<VolumeId> volumeOf(HANDLE h, const std::string& root, const VolumeQueries& queries)
{
    VolumeId id;
    std::uint32_t serial = 0;
    const bool hasSerial = queries.serial(h, serial);
    id.serial = hasSerial ? DWORD(serial) : 0;
    std::wstring path;
    if (!queries.guidPath(h, path)) {
        // The documented answer for a network share: no volume GUID path.
        if (GetLastError() != ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        id.place = placeOf(root);
        return id;
    }
    if (!hasSerial)
        return std::nullopt;
    // "\\?\Volume{GUID}\" and the path on the volume after it.
    constexpr std::wstring_view prefix = L"\\\\?\\Volume{";
    constexpr std::size_t length = 49;
    if (path.size() < length || std::wstring_view(path).substr(0, prefix.size()) != prefix
        || path[length - 1] != L'\\') {
        SetLastError(ERROR_UNRECOGNIZED_VOLUME);
        return std::nullopt;
    }
    id.guidPath = path.substr(0, length);
    return id;
}

// A directory handle, through any folder a volume is mounted in.
HANDLE openDirectory(const std::string& path)
{
    return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::wstring nameOf(const std::string& path)
{
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide.data(), n);
    return wide;
}

// ntdll's own calls, from the copy every process has mapped from the start:
// an import of ntdll would be the one DLL the program names that is no KnownDLL.
template <typename Function>
Function* fromNtdll(const char* name)
{
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll"), name)));
}

// A file of dir, opened through that handle: a letter or folder that leads
// elsewhere meanwhile cannot take the open to another volume. Never a
// directory; not inherited by a process started meanwhile.
HANDLE openIn(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
              ULONG options, NTSTATUS* statusOut = nullptr)
{
    UNICODE_STRING text{USHORT(name.size() * sizeof(wchar_t)), USHORT(name.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(name.c_str())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = INVALID_HANDLE_VALUE;
    static const auto createFile = fromNtdll<decltype(NtCreateFile)>("NtCreateFile");
    static const auto toDosError = fromNtdll<decltype(RtlNtStatusToDosError)>("RtlNtStatusToDosError");
    const NTSTATUS status = createFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                       share, disposition,
                                       options | FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (statusOut)
        *statusOut = status;
    if (!NT_SUCCESS(status)) {
        SetLastError(toDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Takes over a file of the probe's name only when it is our own leftover.
HANDLE openOwnLeftover(HANDLE dir, const std::wstring& name, std::string_view line)
{
    NTSTATUS status = 0;
    HANDLE h = openIn(dir, name, GENERIC_READ | GENERIC_WRITE, 0, FILE_OPEN,
                      FILE_WRITE_THROUGH | FILE_OPEN_REPARSE_POINT, &status);
    if (h == INVALID_HANDLE_VALUE) {
        if (status == kIsADirectory)
            SetLastError(ERROR_FILE_EXISTS);
        return h;
    }
    auto reject = [h](DWORD err) {
        CloseHandle(h);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    };
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return reject(GetLastError());
    constexpr DWORD notOurs = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if ((info.dwFileAttributes & notOurs) || info.nNumberOfLinks != 1 || info.nFileSizeHigh != 0
        || info.nFileSizeLow > line.size())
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

// A probe keeps the handle on its drive's directory from before it creates
// its file until it has removed it, so that the removal goes to the volume
// the file was made on.
struct SystemFileSystem::HeldDirectories {
    struct Held {
        std::string path; // the probe file's
        HANDLE dir;
    };
    std::mutex mutex;
    std::vector<Held> held; // a few at most: one for each probe under way

    // The directory held for path, no longer held; null where there is none.
    HANDLE take(const std::string& path)
    {
        const std::lock_guard lock(mutex);
        for (Held& h : held)
            if (h.path == path) {
                const HANDLE dir = h.dir;
                h = std::move(held.back());
                held.pop_back();
                return dir;
            }
        return nullptr;
    }

    ~HeldDirectories()
    {
        for (const Held& h : held)
            CloseHandle(h.dir);
    }
};

// Ids as the mount table's: the same volume, the same id, for as long as
// this file system lives.
struct SystemFileSystem::KnownVolumes {
    std::mutex mutex;
    std::vector<VolumeId> volumes; // the id is the place plus one

    std::uint64_t idOf(const VolumeId& volume)
    {
        const std::lock_guard lock(mutex);
        const auto known = std::find(volumes.begin(), volumes.end(), volume);
        if (known != volumes.end())
            return std::uint64_t(known - volumes.begin()) + 1;
        volumes.push_back(volume);
        return volumes.size();
    }
};

// Drive letters are not locked: the wait is kept only for the same interface.
SystemFileSystem::SystemFileSystem(std::chrono::milliseconds lockWait)
    : SystemFileSystem(std::make_shared<VolumeQueries>(), lockWait)
{
}

SystemFileSystem::SystemFileSystem(std::shared_ptr<const VolumeQueries> queries, std::chrono::milliseconds lockWait)
    : m_held(std::make_shared<HeldDirectories>())
    , m_volumes(std::make_shared<KnownVolumes>())
    , m_queries(std::move(queries))
    , m_lockWait(lockWait)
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

std::optional<std::uint64_t> SystemFileSystem::mountIdAt(const std::string& path) const
{
    const HANDLE dir = openDirectory(path);
    if (dir == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<VolumeId> volume = volumeOf(dir, fullPath(path), *m_queries);
    CloseHandle(dir);
    if (!volume)
        return std::nullopt;
    return m_volumes->idOf(*volume);
}

std::optional<std::string> SystemFileSystem::volumeRoot(const std::string& path) const
{
    char root[kMaxPath];
    if (!GetVolumePathNameA(fullPath(path).c_str(), root, sizeof root))
        return std::nullopt;
    std::string result = root;
    if (result.empty() || result.back() != '\\')
        result += '\\';
    return result;
}

std::optional<std::string> SystemFileSystem::volumeMountRoot(const std::string& volumePath) const
{
    // The folders the mount manager names for it, each "\0"-ended, then "\0".
    std::string names(kMaxPath, '\0');
    DWORD needed = 0;
    while (!GetVolumePathNamesForVolumeNameA(volumePath.c_str(), names.data(), DWORD(names.size()), &needed)) {
        if (GetLastError() != ERROR_MORE_DATA || needed <= names.size())
            return std::nullopt;
        names.resize(needed);
    }
    // Each is asked which volume it reaches now, so that a letter taken by
    // another volume meanwhile is not taken for this one.
    for (const char* root = names.c_str(); *root; root += std::char_traits<char>::length(root) + 1) {
        const HANDLE dir = openDirectory(root);
        if (dir == INVALID_HANDLE_VALUE)
            continue;
        const std::optional<VolumeId> volume = volumeOf(dir, root, *m_queries);
        CloseHandle(dir);
        if (volume && volumePath.size() == volume->guidPath.size()
            && std::equal(volumePath.begin(), volumePath.end(), volume->guidPath.begin(),
                          [](char a, wchar_t b) { return std::towlower(wchar_t(a)) == std::towlower(b); }))
            return std::string(root);
    }
    // Mounted nowhere: reached by the volume path alone.
    return names.front() == '\0' ? std::optional(volumePath) : std::nullopt;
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
                                                       std::optional<std::uint64_t> mountId,
                                                       std::optional<std::uint64_t>)
{
    if (path.size() >= kMaxPath)
        return openFailed(ERROR_FILENAME_EXCED_RANGE);

    // The volume is checked and the file made through one handle on the
    // directory. A drive without medium or not ready fails here, before
    // anything is created.
    const HANDLE dir = openDirectory(directoryOf(path));
    if (dir == INVALID_HANDLE_VALUE)
        return openFailed(GetLastError());
    auto failed = [dir](DWORD err) {
        CloseHandle(dir);
        return openFailed(err);
    };
    const std::optional<VolumeId> volume = volumeOf(dir, fullPath(directoryOf(path)), *m_queries);
    if (!volume)
        return failed(GetLastError());
    if (mountId && m_volumes->idOf(*volume) != *mountId)
        return failed(ERROR_NOT_SAME_DEVICE);

    // A second probe of the same name in the same second would take the
    // first one's file for a leftover.
    {
        const std::lock_guard lock(m_held->mutex);
        for (const HeldDirectories::Held& h : m_held->held)
            if (h.path == path)
                return failed(ERROR_BUSY);
        m_held->held.push_back({path, dir});
    }
    const std::wstring name = nameOf(path);
    auto unheld = [this, &path](DWORD err) {
        CloseHandle(m_held->take(path));
        return openFailed(err);
    };

    // FILE_CREATE never truncates a file that is already there; share mode 0
    // keeps every other opener out while the probe has the file; the handle
    // is not inherited, so a process started meanwhile (a browser from the
    // About dialog) cannot hold the file open and make its delete fail.
    NTSTATUS status = 0;
    HANDLE h = openIn(dir, name, GENERIC_WRITE, 0, FILE_CREATE, FILE_WRITE_THROUGH, &status);
    if (h == INVALID_HANDLE_VALUE && status == kNameCollision)
        h = openOwnLeftover(dir, name, line);
    if (h == INVALID_HANDLE_VALUE)
        return unheld(GetLastError());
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
    const HANDLE dir = m_held->take(path);
    // A file this object did not open.
    if (!dir)
        return DeleteFileA(path.c_str()) ? FileError{} : fileErrorFromWindows(GetLastError());
    const HANDLE h = openIn(dir, nameOf(path), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool removed = h != INVALID_HANDLE_VALUE
        && SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
    const DWORD err = GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    CloseHandle(dir);
    return removed ? FileError{} : fileErrorFromWindows(err);
}

} // namespace keepalive
