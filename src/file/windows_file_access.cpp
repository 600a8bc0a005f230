// Opening the definition file by its name on Windows: through the wide
// API, shared so that other programs may read, write and rename it
// meanwhile, and holding no lock of our own. The C library's descriptor
// is made on the system's handle, so that the shared reading of the file
// works as everywhere.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "file/file_access.h"
#include "file/windows_file_names.h"

namespace vx {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where the last separator of `path` stands, past a drive's "C:".
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// What the handle's file is: a regular file's identity folded into the
// C library's fields (the volume and the high bits of the file's index in
// the device number, its low bits in the inode number).
void Describe(HANDLE h, struct stat& st) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return;
    st.st_dev = static_cast<dev_t>(info.dwVolumeSerialNumber ^ info.nFileIndexHigh ^ (info.nFileIndexLow >> 16));
    st.st_ino = static_cast<ino_t>(info.nFileIndexLow & 0xFFFF);
    st.st_nlink = static_cast<short>(info.nNumberOfLinks);
    st.st_mode = static_cast<unsigned short>(
        _S_IFREG | _S_IREAD | ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : _S_IWRITE));
    st.st_size = static_cast<_off_t>(info.nFileSizeLow);
}

}  // namespace

int FileErrorFor(int errno_value, FileAccess access, const std::string&) {
    switch (errno_value) {
    case ENOENT:
        return access == FileAccess::Read ? 53 : 76;
    case EACCES:
    case EISDIR:
        return 75;
    case ENOSPC:
        return 61;
    case EMFILE:
        return 67;
    case EIO:
        return 57;
    default:
        return access == FileAccess::Read ? 53 : 57;
    }
}

void RaiseFileError(int errno_value, FileAccess access, const std::string& path, const Where& where) {
    Raise(FileErrorFor(errno_value, access, path), where);
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    if (slash == std::string::npos) {
        // "C:MENU.DEF": the drive's current directory.
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string LastComponentOf(const std::string& path) {
    auto slash = LastSeparator(path);
    if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') slash = 1;
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void OpenNamedFile(Platform& machine, const std::string& path, FileAccess access, NamedFile& file, const Where& where,
                   const FileIdentity* loaded) {
    machine.CheckOutsideEnd();
    if (!path.empty() && IsSeparator(path.back())) Raise(75, where);
    const std::wstring name = WideName(path);
    file.name = LastComponentOf(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A symbolic link or a junction: followed, and remembered, so that a
    // save rewrites the file it leads to in place.
    file.through_link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) Raise(75, where);
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD wanted = access == FileAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    UniqueHandle h(::CreateFileW(name.c_str(), wanted, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.is_open() && access == FileAccess::Write && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (loaded != nullptr) Raise(75, where);  // the file loaded is gone: nothing is made in its place
        h.reset(::CreateFileW(name.c_str(), wanted, sharing, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        file.created = h.is_open();
    }
    if (!h.is_open()) Raise(FileErrorForName(::GetLastError(), access, path), where);
    // Only a file on disk: not a device (CON, NUL, COM1) nor a pipe.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) Raise(75, where);
    file.st = {};
    Describe(h.get(), file.st);
    // The file loaded or another of the same owner (every file's owner
    // counts as the same here), and a link only if it was one.
    if (loaded != nullptr && file.through_link != loaded->through_link) Raise(75, where);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.get()),
                                     (access == FileAccess::Read ? _O_RDONLY : _O_RDWR) | _O_BINARY);
    if (fd < 0) Raise(access == FileAccess::Read ? 53 : 57, where);
    h.release();
    file.fd.reset(fd);
    machine.CheckOutsideEnd();
}

}  // namespace vx
