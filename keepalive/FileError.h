#pragma once

#include <string>

namespace keepalive {

// What went wrong with a file, independent of the system that said so.
enum class FileErrorKind {
    None,
    DiskFull,
    AccessDenied,
    SharingViolation,
    LockViolation,
    NotFound,
    BadPath,
    TooManyOpenFiles,
    InvalidHandle,
    HardwareIo,
    Generic,
};

struct FileError {
    FileErrorKind kind = FileErrorKind::None;
    int code = 0; // errno on POSIX, GetLastError() on Windows

    explicit operator bool() const { return kind != FileErrorKind::None; }
};

FileError fileErrorFromErrno(int err);
#ifdef _WIN32
FileError fileErrorFromWindows(unsigned long err);
#endif

// The error box's text for an error on the file at path, e.g.
// "Disk full while accessing /media/dj/MUSIC/VORN-142530.txt."
std::string fileErrorText(FileErrorKind kind, const std::string& path);

} // namespace keepalive
