// A copy of some bytes kept in a new file of its own, NAME.save beside the
// definition file (NAME.save.1, NAME.save.2 ... when that name is taken),
// else $HOME/NAME.save, numbered the same way: the edits that could not be
// saved, the new content while the file is rewritten in place, or what
// another program saved to the file since it was loaded.
//
// A copy never replaces anything and is never made through a link planted
// at those names; it appears under its name only once it is whole and
// synced, with its permissions already set. One beside the file never
// grants more than the file did (its mode, its group and its access list);
// one in $HOME is the user's alone (0600, no access list).
#pragma once

#include <string>
#include <string_view>

#include "file/file_calls.h"
#include "file/unique_fd.h"

namespace vx {

// What the file granted, which a copy beside it may not exceed.
struct CopyLimits {
    gid_t group = 0;
    mode_t mode = 0;
    std::string acl;  // the value of its access list, empty when it has none
};

// Where a copy may go beside the file: its directory (a path descriptor),
// that directory's path as messages show it ("" when the file's name had
// no directory part), and the file's name.
struct CopyPlace {
    int dir_fd = -1;  // -1: not beside the file
    std::string shown_dir;
    std::string name;
};

struct KeptCopy {
    int error = 0;        // an errno value; 0 when the copy was kept
    std::string shown;    // its path, as a message shows it
    bool durable = true;  // its name is on disk, not only in memory
    // Where it lies, to remove it again.
    int dir_fd = -1;
    UniqueFd own_dir;
    std::string name;
};

// Keeps `bytes` beside the file (when `place.dir_fd` is not -1) or in
// $HOME. Returns where, or the reason it could not be kept anywhere.
KeptCopy KeepCopy(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, std::string_view bytes);
// The same with the bytes of the file open on `source_fd`, whatever its size.
KeptCopy KeepCopyOf(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, int source_fd);

// Removes a copy kept, once it is no longer needed.
void RemoveCopy(FileCalls& calls, KeptCopy& copy);

}  // namespace vx
