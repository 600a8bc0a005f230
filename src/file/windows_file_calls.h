// The Windows file services as the definition file's save uses them, one
// call each, with the system's own arguments (a failure leaves the
// system's error, as GetLastError gives it). The program uses the system's
// own (SystemWindowsFileCalls); a test can put one of its own in between,
// to see the security a new file is asked for, to make a call fail, or to
// do something at the moment a call is made (another program swapping the
// directory or the file meanwhile).
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>

namespace vx {

class WindowsFileCalls {
public:
    virtual ~WindowsFileCalls() = default;

    // CreateFileW of a path, with no security attributes: the definition
    // file's directory and the user's profile directory are opened so.
    virtual HANDLE OpenPath(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition,
                            DWORD flags) = 0;
    // The file `name` (one component, no separator) in the open directory
    // `dir`, whatever the directory's path is now (NtCreateFile relative to
    // it, the name's case ignored): `disposition` FILE_OPEN or FILE_CREATE,
    // `options` such as FILE_NON_DIRECTORY_FILE; a file made gets
    // `attributes` and the security descriptor `security` (none: what the
    // directory passes on to new files). INVALID_HANDLE_VALUE on a failure.
    virtual HANDLE OpenIn(HANDLE dir, const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition,
                          DWORD options, DWORD attributes, PSECURITY_DESCRIPTOR security) = 0;
    // FlushFileBuffers.
    virtual bool Flush(HANDLE file) = 0;
    // ReplaceFileW with no backup, merge errors ignored.
    virtual bool Replace(const std::wstring& replaced, const std::wstring& replacement) = 0;
    // Gives the open file `file` (open for DELETE) the name `name` in the
    // open directory `dir` (NtSetInformationFile, FileRenameInformation);
    // with `replace`, over what has that name; without, ERROR_ALREADY_EXISTS
    // when the name is taken.
    virtual bool RenameIn(HANDLE file, HANDLE dir, const std::wstring& name, bool replace) = 0;
    // Marks the open file `file` (open for DELETE) to go when its last
    // handle closes.
    virtual bool Remove(HANDLE file) = 0;
    // GetFileInformationByHandleEx: what the file system tells of the open
    // file (its streams, for one).
    virtual bool Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* buffer, DWORD size) = 0;
};

// The system's own calls, for a test to build on.
class Win32FileCalls : public WindowsFileCalls {
public:
    HANDLE OpenPath(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition,
                    DWORD flags) override;
    HANDLE OpenIn(HANDLE dir, const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition,
                  DWORD options, DWORD attributes, PSECURITY_DESCRIPTOR security) override;
    bool Flush(HANDLE file) override;
    bool Replace(const std::wstring& replaced, const std::wstring& replacement) override;
    bool RenameIn(HANDLE file, HANDLE dir, const std::wstring& name, bool replace) override;
    bool Remove(HANDLE file) override;
    bool Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* buffer, DWORD size) override;
};

// The one the program uses.
WindowsFileCalls& SystemWindowsFileCalls();

}  // namespace vx
