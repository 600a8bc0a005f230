#include "file/win32_file_errors.h"

namespace vx {

ErrorNumber FileErrorForWin32(unsigned long error, FileUse use, bool directory_missing) {
    switch (error) {
    case 2:  // ERROR_FILE_NOT_FOUND
        if (directory_missing) return ErrorNumber::PathNotFound;
        return use == FileUse::Read ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound;
    case 3:    // ERROR_PATH_NOT_FOUND
    case 53:   // ERROR_BAD_NETPATH
    case 67:   // ERROR_BAD_NET_NAME
    case 267:  // ERROR_DIRECTORY
        return ErrorNumber::PathNotFound;
    case 5:    // ERROR_ACCESS_DENIED (a directory, a read-only file, the ACL)
    case 1920:  // ERROR_CANT_ACCESS_FILE
        return ErrorNumber::PathFileAccessError;
    case 19:  // ERROR_WRITE_PROTECT
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
        return ErrorNumber::PermissionDenied;
    case 123:  // ERROR_INVALID_NAME
    case 161:  // ERROR_BAD_PATHNAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
    case 1921:  // ERROR_CANT_RESOLVE_FILENAME (a loop of links)
        return ErrorNumber::BadFileName;
    case 4:    // ERROR_TOO_MANY_OPEN_FILES
    case 1142:  // ERROR_TOO_MANY_LINKS
        return ErrorNumber::TooManyFiles;
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
    case 1816:  // ERROR_NOT_ENOUGH_QUOTA
    case 223:   // ERROR_FILE_TOO_LARGE
        return ErrorNumber::DiskFull;
    case 23:    // ERROR_CRC
    case 27:    // ERROR_SECTOR_NOT_FOUND
        return ErrorNumber::DiskMediaError;
    case 29:    // ERROR_WRITE_FAULT
    case 30:    // ERROR_READ_FAULT
    case 31:    // ERROR_GEN_FAILURE
    case 1117:  // ERROR_IO_DEVICE
        return ErrorNumber::DeviceIoError;
    case 15:  // ERROR_INVALID_DRIVE
    case 55:  // ERROR_DEV_NOT_EXIST
        return ErrorNumber::DeviceUnavailable;
    case 21:  // ERROR_NOT_READY
        return ErrorNumber::DiskNotReady;
    default:
        return use == FileUse::Read ? ErrorNumber::FileNotFound : ErrorNumber::DeviceIoError;
    }
}

}  // namespace vx
