// What a load on a POSIX system learns of the file, for the save after it
// and for a copy of the edits beside it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

#include "file/file_access.h"
#include "file/file_calls.h"
#include "file/kept_copy.h"

namespace vx {

// What the last load read, beside the slot table: where it found the file
// (a save writes only that file, through the directory held since), what
// the file was then, its bytes as read (to tell whether another program
// saved it meanwhile), and the menu title as loaded (the slot table's
// backup copies are the loaded definitions and command lines). What the
// file grants is not kept: a copy beside it takes that from the file as it
// is when the copy is made.
struct LastLoad {
    // A load has filled the slot table; false before the first and after
    // a load that failed half way.
    bool done = false;
    std::string path;  // the path loaded
    HeldName held;
    std::string dir_path;  // the held directory's path, as messages show it
    off_t size = 0;
    struct timespec modified {}, changed {};
    std::string bytes;  // the bytes the load read (all of them, or up to the end of line 41)
    std::string menu_title;
};

}  // namespace vx
