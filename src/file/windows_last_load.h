// What a load on Windows learns of the file, for the save after it: the
// directory it found the file in, held open from that load on (every later
// use of the file goes through it), which file it was, whether the name
// was a link to it, its size and last write time, its bytes as read (to
// tell whether another program saved it meanwhile), and the menu title as
// loaded (the slot table's backup copies are the loaded definitions and
// command lines).
#pragma once

#include <string>

#include "file/windows_handle.h"

namespace vx {

// The file services the Windows file layer uses (windows_file_calls.h).
class WindowsFileCalls;
WindowsFileCalls& SystemWindowsFileCalls();

// A file or a directory as the system tells one from another: its volume
// and its index on that volume.
struct WindowsFileIdentity {
    unsigned long volume = 0;
    unsigned long long index = 0;
    bool operator==(const WindowsFileIdentity&) const = default;
};

struct LastLoad {
    // A load has filled the slot table; false before the first and after
    // a load that failed half way.
    bool done = false;
    std::string path;  // the path loaded
    UniqueHandle dir;  // the directory, held open (others may still rename and remove it)
    std::wstring name;  // the file's name in it
    WindowsFileIdentity directory;
    WindowsFileIdentity file;
    bool through_link = false;  // the name is a symbolic link or a junction to the file
    long long size = 0;
    unsigned long long written = 0;  // the last write time
    std::string bytes;  // the bytes the load read (all of them, or up to the end of line 41)
    std::string menu_title;
};

}  // namespace vx
