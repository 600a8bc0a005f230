// What a load on Windows learns of the file, for the save after it: which
// file it was and in which directory, whether the name was a link to it,
// its size and last write time, its bytes as read (to tell whether another
// program saved it meanwhile), and the menu title as loaded (the slot
// table's backup copies are the loaded definitions and command lines).
#pragma once

#include <string>

namespace vx {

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
    WindowsFileIdentity directory;
    WindowsFileIdentity file;
    bool through_link = false;  // the name is a symbolic link or a junction to the file
    long long size = 0;
    unsigned long long written = 0;  // the last write time
    std::string bytes;  // the bytes the load read (all of them, or up to the end of line 41)
    std::string menu_title;
};

}  // namespace vx
