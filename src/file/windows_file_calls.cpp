#include "file/windows_file_calls.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace vx {

namespace {

// FILE_RENAME_INFORMATION as the system takes it.
struct RenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG name_length;  // in bytes
    WCHAR name[1];
};

bool Done(NTSTATUS status) {
    if (status >= 0) return true;
    ::SetLastError(::RtlNtStatusToDosError(status));
    return false;
}

}  // namespace

HANDLE Win32FileCalls::OpenPath(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition,
                                DWORD flags) {
    return ::CreateFileW(path.c_str(), access, sharing, nullptr, disposition, flags, nullptr);
}

HANDLE Win32FileCalls::OpenIn(HANDLE dir, const std::wstring& name, DWORD access, DWORD sharing,
                              DWORD disposition, DWORD options, DWORD attributes, PSECURITY_DESCRIPTOR security) {
    if (name.empty() || name.size() * sizeof(wchar_t) > 0xFFFEu) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING unicode_name;
    unicode_name.Buffer = const_cast<PWSTR>(name.c_str());
    unicode_name.Length = unicode_name.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &unicode_name, OBJ_CASE_INSENSITIVE, dir, security);
    IO_STATUS_BLOCK io{};
    HANDLE h = INVALID_HANDLE_VALUE;
    const NTSTATUS status = ::NtCreateFile(&h, access | SYNCHRONIZE, &object, &io, nullptr, attributes, sharing,
                                           disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return Done(status) ? h : INVALID_HANDLE_VALUE;
}

bool Win32FileCalls::Flush(HANDLE file) { return ::FlushFileBuffers(file) != 0; }

bool Win32FileCalls::Replace(const std::wstring& replaced, const std::wstring& replacement) {
    return ::ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
}

bool Win32FileCalls::RenameIn(HANDLE file, HANDLE dir, const std::wstring& name, bool replace) {
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(RenameInformation, name) + name_bytes + sizeof(wchar_t));
    auto* information = reinterpret_cast<RenameInformation*>(buffer.data());
    information->replace_if_exists = replace ? TRUE : FALSE;
    information->root_directory = dir;
    information->name_length = static_cast<ULONG>(name_bytes);
    std::memcpy(information->name, name.data(), name_bytes);
    IO_STATUS_BLOCK io{};
    return Done(::NtSetInformationFile(file, &io, information,
                                       static_cast<ULONG>(offsetof(RenameInformation, name) + name_bytes),
                                       FileRenameInformation));
}

bool Win32FileCalls::Remove(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool Win32FileCalls::Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* buffer, DWORD size) {
    return ::GetFileInformationByHandleEx(file, kind, buffer, size) != 0;
}

WindowsFileCalls& SystemWindowsFileCalls() {
    static Win32FileCalls calls;
    return calls;
}

}  // namespace vx
