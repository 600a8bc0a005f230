// Opening the definition file by its name on Windows: through the wide
// API, shared so that other programs may read, write, rename and remove it
// meanwhile, and holding no lock of its own that could keep another user
// out; only a file on disk (not a device nor a pipe). The name's directory
// is opened once, and the file is opened in it by its last component, so
// that what is checked is what is used. A name that is a reparse point (a
// symbolic link, a junction) is followed and remembered, and a file that
// does not exist is never made through one.
#pragma once

#include <string>

#include "base/error_report.h"
#include "file/windows_file_calls.h"
#include "file/windows_file_names.h"
#include "file/windows_last_load.h"
#include "pc/platform.h"

namespace vx {

struct WindowsNamedFile {
    UniqueHandle own_dir;  // the directory, when this open found it by the path
    HANDLE dir = INVALID_HANDLE_VALUE;  // the directory the name lies in: own_dir's, or the one held since the load
    std::wstring dir_path;  // the path that leads to that directory now, ending in a separator
    std::wstring name;      // the name's last component in it
    UniqueHandle handle;
    bool through_link = false;  // the name is a reparse point leading to the file
    bool created = false;       // the name led to nothing and the file is new
    // The file is the one the load found (or there was no load, or the file
    // is new): only such a file is ever written in place.
    bool the_one_loaded = true;
    WindowsFileIdentity identity;
    WindowsFileIdentity directory;
    unsigned long links = 1;  // the file's names
    long long size = 0;
    unsigned long long written = 0;  // the last write time
    unsigned long long born = 0;     // the creation time
    unsigned long attributes = 0;
    bool read_only = false;
};

// The file open in a directory is shared with every other program so.
constexpr DWORD kWindowsSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` for reading (a file that exists) or for writing (read and
// write; created when the name leads to nothing, but never through a
// link). A directory, a device, a read-only file to write and a dangling
// link are "Path/File access error"; every other failure is raised by its
// cause.
//
// With `loaded` (a save after a load), the name must still lead into the
// directory the load found it in (which is then used, not the path's), and
// be a link only if it was one; a file that has gone is made again, unless
// the name was a link. A file at the name that is not the one loaded is
// opened but marked so (never through a link: that is refused). Looks on
// `machine` for an end from outside between its steps.
void OpenWindowsFile(Platform& machine, WindowsFileCalls& calls, const std::string& path, FileUse use,
                     WindowsNamedFile& file, const Where& where, const LastLoad* loaded = nullptr);

// The file `name` in the directory `dir` opened again for `access`, when
// the name still leads to the file `identity` (with `options`, such as
// FILE_OPEN_REPARSE_POINT); nothing otherwise.
UniqueHandle ReopenIn(WindowsFileCalls& calls, HANDLE dir, const std::wstring& name,
                      const WindowsFileIdentity& identity, DWORD access, DWORD options = 0);

// The directory at `dir_path` (a full path, ending in a separator), open
// so that others may still use, rename and remove it, and its identity;
// nothing when the path leads to no directory.
UniqueHandle OpenDirectory(WindowsFileCalls& calls, const std::wstring& dir_path, WindowsFileIdentity& identity);

// Whether `dir_path` leads to the directory `identity` now.
bool PathLeadsTo(WindowsFileCalls& calls, const std::wstring& dir_path, const WindowsFileIdentity& identity);

// Whether the path the file was opened by still leads to the directory it
// was opened in.
bool StillLeadsToTheDirectory(WindowsFileCalls& calls, const WindowsNamedFile& file);

// Whether a name may be given or taken away through a handle in the open
// directory `dir` (opened by `dir_path`, its identity `identity`): while
// the path still leads to it, or where the system follows the directory
// wherever it has gone since. Windows does; Wine carries out a rename or a
// removal through a handle by the path the handle was opened under, and
// still names the directory by it, so that once the directory is elsewhere
// such a call would act on whatever is at that path now.
bool NamesFollowTheDirectory(WindowsFileCalls& calls, HANDLE dir, const std::wstring& dir_path,
                             const WindowsFileIdentity& identity);

// The identity of what the open handle `h` is open on; false when the
// system does not tell.
bool IdentityOfHandle(HANDLE h, WindowsFileIdentity& identity);

}  // namespace vx
