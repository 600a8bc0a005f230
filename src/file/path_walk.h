// Finding a file by its name once, one component at a time, on descriptors:
// each directory on the way is held open as a path descriptor and the next
// component looked up in it, so that nothing renamed or swapped meanwhile
// can send a later step elsewhere. A symbolic link met on the way, at any
// depth (in the name given or in the text of another link), is read from
// its own descriptor and followed only by the link rule; at most 40 are
// followed in one walk.
#pragma once

#include <sys/stat.h>

#include <string>

#include "file/file_calls.h"
#include "file/unique_fd.h"

namespace vx {

// The most symbolic links one walk follows.
constexpr int kMostLinksFollowed = 40;

// The rule for a symbolic link met in a directory: in a sticky directory
// that others may write, it is followed only when it belongs to `user` (the
// one who follows it) or to the directory's owner.
bool LinkMayBeFollowed(const struct stat& link, const struct stat& directory, uid_t user);

// Where a name led.
struct WalkedName {
    int error = 0;              // an errno value; 0 when the walk reached the file's directory
    bool in_directory = false;  // the failure lies in the directory part (a directory missing, a link refused there)
    UniqueFd dir;               // the directory the file's name lies in (a path descriptor)
    struct stat dir_st {};
    std::string dir_path;       // that directory's path, links resolved ("." for the working directory)
    std::string name;           // the file's name in that directory
    bool through_link = false;  // the name given is a symbolic link (or leads through one in its last component)
    bool exists = false;        // something has that name; `entry` is it, not followed
    struct stat entry {};
};

// Walks `path` as far as the file's directory and looks at the file's
// name there. A name that is a directory's ("", ".", "..", or a directory
// at the end of the walk) fails with EISDIR; a link the rule refuses with
// EACCES; more links than the walk follows with ELOOP.
WalkedName WalkName(FileCalls& calls, const std::string& path);

// Walks `path` as a directory's, by the same rules: `dir` is that
// directory, and `name` is empty.
WalkedName WalkDirectory(FileCalls& calls, const std::string& path);

}  // namespace vx
