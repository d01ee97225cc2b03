/*
 * Sorts errno values and, on Windows, GetLastError() values into one set of kinds, then words a
 * message from a kind and a path. Both converters begin with Generic, so an unlisted number still
 * counts as an error, and both keep the raw number beside the kind. The message is built without
 * that number, so both systems share the same wording.
 */
#include "FileError.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace keepalive {

FileError fileErrorFromErrno(int err)
{
    FileErrorKind kind = FileErrorKind::Generic;
    switch (err) {
    // Zero must become None: FileError's bool test looks only at the kind, and probeRoot goes on
    // to its next step only while that test is false.
    case 0: kind = FileErrorKind::None; break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        kind = FileErrorKind::DiskFull; break;
    case EACCES:
    case EPERM:
    case EROFS: kind = FileErrorKind::AccessDenied; break;
    case EBUSY:
    case ETXTBSY:
    // On Linux this is the same number as EAGAIN, so EAGAIN lands here too and a separate case for
    // it would not compile.
    case EWOULDBLOCK: kind = FileErrorKind::SharingViolation; break;
#ifdef ENOLCK
    case ENOLCK: kind = FileErrorKind::LockViolation; break;
#endif
    case ENOENT: kind = FileErrorKind::NotFound; break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
#ifdef ELOOP
    case ELOOP:
#endif
        kind = FileErrorKind::BadPath; break;
    case EMFILE:
    case ENFILE: kind = FileErrorKind::TooManyOpenFiles; break;
    case EBADF: kind = FileErrorKind::InvalidHandle; break;
    case EIO:
    case ENXIO:
    case ENODEV:
#ifdef ENOTCONN
    case ENOTCONN:
#endif
#ifdef ESTALE
    case ESTALE:
#endif
        kind = FileErrorKind::HardwareIo; break;
    default: break;
    }
    return {kind, err};
}

#ifdef _WIN32
FileError fileErrorFromWindows(unsigned long err)
{
    FileErrorKind kind = FileErrorKind::Generic;
    switch (err) {
    case ERROR_SUCCESS: kind = FileErrorKind::None; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: kind = FileErrorKind::DiskFull; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: kind = FileErrorKind::AccessDenied; break;
    case ERROR_SHARING_VIOLATION: kind = FileErrorKind::SharingViolation; break;
    case ERROR_LOCK_VIOLATION: kind = FileErrorKind::LockViolation; break;
    case ERROR_FILE_NOT_FOUND: kind = FileErrorKind::NotFound; break;
    // A missing folder on the way is a BadPath here, while errno reports it as ENOENT, which
    // becomes NotFound above.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE: kind = FileErrorKind::BadPath; break;
    case ERROR_TOO_MANY_OPEN_FILES: kind = FileErrorKind::TooManyOpenFiles; break;
    case ERROR_INVALID_HANDLE: kind = FileErrorKind::InvalidHandle; break;
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_IO_DEVICE:
    case ERROR_WRITE_FAULT: kind = FileErrorKind::HardwareIo; break;
    default: break;
    }
    // The code field is an int shared with errno, so the value is narrowed; ERROR_DISK_FULL, 112,
    // stays 112.
    return {kind, static_cast<int>(err)};
}
#endif

// Equal arguments must give equal text: errorLine builds the message again from the outcome's kind
// and path and uses its length to find where the note on a leftover file begins.
std::string fileErrorText(FileErrorKind kind, const std::string& path)
{
    switch (kind) {
    case FileErrorKind::None:
    case FileErrorKind::Generic: break;
    case FileErrorKind::DiskFull: return "Disk full while accessing " + path + ".";
    case FileErrorKind::AccessDenied: return "Access to " + path + " was denied.";
    case FileErrorKind::SharingViolation:
        return "A sharing violation occurred while accessing " + path + ".";
    case FileErrorKind::LockViolation:
        return "A locking violation occurred while accessing " + path + ".";
    case FileErrorKind::NotFound: return path + " was not found.";
    case FileErrorKind::BadPath: return path + " contains an invalid path.";
    case FileErrorKind::TooManyOpenFiles:
        return path + " could not be opened because there are too many open files.";
    case FileErrorKind::InvalidHandle:
        return "An invalid file handle was associated with " + path + ".";
    case FileErrorKind::HardwareIo: return "An I/O error occurred while accessing " + path + ".";
    }
    return "An unexpected error occurred while accessing " + path + ".";
}

} // namespace keepalive
