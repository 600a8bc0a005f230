#include "file/windows_file_access.h"

namespace vx {

namespace {

constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

WindowsFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

unsigned long long TimeOf(const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// What the handle's file is now.
bool Describe(HANDLE h, WindowsNamedFile& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    file.identity = IdentityOf(info);
    file.links = info.nNumberOfLinks;
    file.size = (static_cast<long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.written = TimeOf(info.ftLastWriteTime);
    file.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return true;
}

HANDLE OpenExisting(const std::wstring& name, FileUse use) {
    const DWORD wanted = use == FileUse::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return ::CreateFileW(name.c_str(), wanted, kSharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new file where the name leads to nothing; fails on any name that
// exists, a dangling link among them.
HANDLE CreateNew(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kSharing, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The handle of the file the name leads to, made when it leads to nothing
// and the file may be made.
UniqueHandle OpenOrCreate(const std::string& path, FileUse use, bool may_create, WindowsNamedFile& file,
                          const Where& where) {
    const std::wstring name = WideName(path);
    UniqueHandle h(OpenExisting(name, use));
    if (h.is_open()) return h;
    const DWORD error = ::GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND;
    // A link that leads nowhere: nothing is made through it.
    if (missing && file.through_link) Raise(ErrorNumber::PathFileAccessError, where);
    if (!missing || use == FileUse::Read || !may_create) RaiseWin32Error(error, use, path, where);
    h.reset(CreateNew(name));
    if (!h.is_open()) RaiseWin32Error(::GetLastError(), use, path, where);
    file.created = true;
    return h;
}

}  // namespace

bool DirectoryIdentityOf(const std::string& path, WindowsFileIdentity& identity) {
    std::string dir = DirectoryOf(path);
    if (dir.back() == ':') dir += '.';
    UniqueHandle h(::CreateFileW(WideName(dir).c_str(), FILE_READ_ATTRIBUTES, kSharing, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.is_open() || !::GetFileInformationByHandle(h.get(), &info)) return false;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    identity = IdentityOf(info);
    return true;
}

void OpenWindowsFile(Platform& machine, const std::string& path, FileUse use, WindowsNamedFile& file,
                     const Where& where, const LastLoad* loaded) {
    machine.CheckOutsideEnd();
    if (path.empty() || path.back() == '/' || path.back() == '\\') Raise(ErrorNumber::PathFileAccessError, where);
    const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Raise(ErrorNumber::PathFileAccessError, where);
    }
    file.through_link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!DirectoryIdentityOf(path, file.directory)) {
        RaiseWin32Error(ERROR_PATH_NOT_FOUND, use, path, where);
    }
    // After a load: the same directory, and a link only if it was one.
    if (loaded != nullptr && (file.directory != loaded->directory || file.through_link != loaded->through_link)) {
        Raise(ErrorNumber::PathFileAccessError, where);
    }
    file.handle = OpenOrCreate(path, use, loaded == nullptr || !loaded->through_link, file, where);
    // Only a file on disk: not a device (CON, NUL, COM1) nor a pipe.
    if (::GetFileType(file.handle.get()) != FILE_TYPE_DISK) Raise(ErrorNumber::PathFileAccessError, where);
    if (!Describe(file.handle.get(), file)) RaiseWin32Error(::GetLastError(), use, path, where);
    // A read-only file is not written, whoever may open it so.
    if (use == FileUse::Write && file.read_only) Raise(ErrorNumber::PathFileAccessError, where);
    machine.CheckOutsideEnd();
}

}  // namespace vx
