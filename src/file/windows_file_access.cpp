#include "file/windows_file_access.h"

namespace vx {

namespace {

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
    file.born = TimeOf(info.ftCreationTime);
    file.attributes = info.dwFileAttributes;
    file.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return true;
}

// The attributes of what the name itself is in `dir` (a link not
// followed); INVALID_FILE_ATTRIBUTES when it cannot be told.
DWORD AttributesOfName(WindowsFileCalls& calls, HANDLE dir, const std::wstring& name) {
    UniqueHandle h(calls.OpenIn(dir, name, FILE_READ_ATTRIBUTES, kWindowsSharing, FILE_OPEN, FILE_OPEN_REPARSE_POINT,
                                0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.is_open() || !::GetFileInformationByHandle(h.get(), &info)) return INVALID_FILE_ATTRIBUTES;
    return info.dwFileAttributes;
}

// The handle of the file the name leads to in its directory, made when it
// leads to nothing and the file may be made.
UniqueHandle OpenOrCreate(WindowsFileCalls& calls, const std::string& path, FileUse use, bool may_create,
                          WindowsNamedFile& file, const Where& where) {
    const DWORD wanted = use == FileUse::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    UniqueHandle h(
        calls.OpenIn(file.dir, file.name, wanted, kWindowsSharing, FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, nullptr));
    if (h.is_open()) return h;
    const DWORD error = ::GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND;
    // A link that leads nowhere: nothing is made through it.
    if (missing && file.through_link) Raise(ErrorNumber::PathFileAccessError, where);
    if (!missing || use == FileUse::Read || !may_create) RaiseWin32Error(error, use, path, where);
    // A new file where the name leads to nothing (fails on any name that
    // exists, a dangling link among them), with what the directory passes
    // on to new files; open to be removed again if its writing fails.
    h.reset(calls.OpenIn(file.dir, file.name, GENERIC_READ | GENERIC_WRITE | DELETE, kWindowsSharing, FILE_CREATE,
                         FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.is_open()) RaiseWin32Error(::GetLastError(), use, path, where);
    file.created = true;
    return h;
}

}  // namespace

UniqueHandle OpenDirectory(WindowsFileCalls& calls, const std::wstring& dir_path, WindowsFileIdentity& identity) {
    UniqueHandle h(calls.OpenPath(dir_path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kWindowsSharing, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.is_open() || !::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    identity = IdentityOf(info);
    return h;
}

bool IdentityOfHandle(HANDLE h, WindowsFileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    identity = IdentityOf(info);
    return true;
}

bool PathLeadsTo(WindowsFileCalls& calls, const std::wstring& dir_path, const WindowsFileIdentity& identity) {
    WindowsFileIdentity now;
    return OpenDirectory(calls, dir_path, now).is_open() && now == identity;
}

bool StillLeadsToTheDirectory(WindowsFileCalls& calls, const WindowsNamedFile& file) {
    return PathLeadsTo(calls, file.dir_path, file.directory);
}

bool NamesFollowTheDirectory(WindowsFileCalls& calls, HANDLE dir, const std::wstring& dir_path,
                             const WindowsFileIdentity& identity) {
    if (PathLeadsTo(calls, dir_path, identity)) return true;
    // Where the system names the directory now, as a path of the same form
    // as `dir_path` (no "\\?\" in front, no separator at the end).
    std::wstring now(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(dir, now.data(), static_cast<DWORD>(now.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return false;
        if (length < now.size()) {
            now.resize(length);
            break;
        }
        now.resize(length + 1);
    }
    if (now.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        now.replace(0, 8, L"\\\\");
    } else if (now.rfind(L"\\\\?\\", 0) == 0) {
        now.erase(0, 4);
    }
    std::wstring then = dir_path;
    while (then.size() > 1 && (then.back() == L'\\' || then.back() == L'/')) then.pop_back();
    while (now.size() > 1 && now.back() == L'\\') now.pop_back();
    // Still named by the path that leads elsewhere now: the system goes by
    // that path.
    return ::CompareStringOrdinal(now.c_str(), static_cast<int>(now.size()), then.c_str(),
                                  static_cast<int>(then.size()), TRUE) != CSTR_EQUAL;
}

UniqueHandle ReopenIn(WindowsFileCalls& calls, HANDLE dir, const std::wstring& name,
                      const WindowsFileIdentity& identity, DWORD access, DWORD options) {
    UniqueHandle h(calls.OpenIn(dir, name, access, kWindowsSharing, FILE_OPEN, FILE_NON_DIRECTORY_FILE | options, 0,
                                nullptr));
    WindowsFileIdentity now;
    if (!h.is_open() || !IdentityOfHandle(h.get(), now) || now != identity) return {};
    return h;
}

void OpenWindowsFile(Platform& machine, WindowsFileCalls& calls, const std::string& path, FileUse use,
                     WindowsNamedFile& file, const Where& where, const LastLoad* loaded) {
    machine.CheckOutsideEnd();
    if (path.empty() || path.back() == '/' || path.back() == '\\') Raise(ErrorNumber::PathFileAccessError, where);
    // A device's name (CON, NUL, COM1) is no file on disk.
    if (!SplitFullPath(path, file.dir_path, file.name)) Raise(ErrorNumber::PathFileAccessError, where);
    UniqueHandle dir = OpenDirectory(calls, file.dir_path, file.directory);
    if (!dir.is_open()) RaiseWin32Error(ERROR_PATH_NOT_FOUND, use, path, where);
    if (loaded != nullptr) {
        // After a load: the directory held since, while the path still
        // leads to it.
        if (!loaded->dir.is_open() || file.directory != loaded->directory) {
            Raise(ErrorNumber::PathFileAccessError, where);
        }
        file.dir = loaded->dir.get();
    } else {
        file.own_dir = std::move(dir);
        file.dir = file.own_dir.get();
    }
    const DWORD attributes = AttributesOfName(calls, file.dir, file.name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Raise(ErrorNumber::PathFileAccessError, where);
    }
    file.through_link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // After a load: a link only if it was one.
    if (loaded != nullptr && file.through_link != loaded->through_link) Raise(ErrorNumber::PathFileAccessError, where);
    file.handle = OpenOrCreate(calls, path, use, loaded == nullptr || !loaded->through_link, file, where);
    // Only a file on disk: not a device nor a pipe.
    if (::GetFileType(file.handle.get()) != FILE_TYPE_DISK) Raise(ErrorNumber::PathFileAccessError, where);
    if (!Describe(file.handle.get(), file)) RaiseWin32Error(::GetLastError(), use, path, where);
    // A read-only file is not written, whoever may open it so.
    if (use == FileUse::Write && file.read_only) Raise(ErrorNumber::PathFileAccessError, where);
    // Another file at the name since the load (another program's save, or
    // a file with other names swapped in): never written through a link.
    file.the_one_loaded = loaded == nullptr || file.created || file.identity == loaded->file;
    if (!file.the_one_loaded && file.through_link) Raise(ErrorNumber::PathFileAccessError, where);
    machine.CheckOutsideEnd();
}

}  // namespace vx
