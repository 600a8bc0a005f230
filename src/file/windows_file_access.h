// Opening the definition file by its name on Windows: through the wide
// API, shared so that other programs may read, write, rename and remove it
// meanwhile, and holding no lock of its own that could keep another user
// out; only a file on disk (not a device nor a pipe). A name that is a
// reparse point (a symbolic link, a junction) is followed and remembered,
// and a file that does not exist is never made through one.
#pragma once

#include <string>

#include "base/error_report.h"
#include "file/windows_last_load.h"
#include "file/windows_file_names.h"
#include "pc/platform.h"

namespace vx {

struct WindowsNamedFile {
    UniqueHandle handle;
    bool through_link = false;  // the name is a reparse point leading to the file
    bool created = false;       // the name led to nothing and the file is new
    WindowsFileIdentity identity;
    WindowsFileIdentity directory;
    unsigned long links = 1;  // the file's names
    long long size = 0;
    unsigned long long written = 0;  // the last write time
    bool read_only = false;
};

// Opens `path` for reading (a file that exists) or for writing (read and
// write; created when the name leads to nothing, but never through a
// link). A directory, a device, a read-only file to write and a dangling
// link are "Path/File access error"; every other failure is raised by its
// cause.
//
// With `loaded` (a save after a load), the name must still lead into the
// directory the load found it in, and be a link only if it was one; a file
// that has gone is made again, unless the name was a link. Looks on
// `machine` for an end from outside between its steps.
void OpenWindowsFile(Platform& machine, const std::string& path, FileUse use, WindowsNamedFile& file,
                     const Where& where, const LastLoad* loaded = nullptr);

// The identity of the directory that `path`'s directory part names now;
// false when it names none.
bool DirectoryIdentityOf(const std::string& path, WindowsFileIdentity& identity);

}  // namespace vx
