// Finding a file by its name once, one component at a time, on descriptors:
// each directory on the way is held open as a path descriptor and the next
// component looked up in it, so that nothing renamed or swapped meanwhile
// can send a later step elsewhere. A symbolic link met on the way, at any
// depth (in the name given or in the text of another link), is read from
// its own descriptor and followed only by the link rule; at most 40 are
// followed in one walk. The walk of the file's own name and the walk of a
// directory a copy goes to (the home directory, a temporary directory) are
// the same walk.
#pragma once

#include <sys/stat.h>

#include <string>

#include "file/file_calls.h"
#include "file/unique_fd.h"

namespace vx {

// The most symbolic links one walk follows.
constexpr int kMostLinksFollowed = 40;

// The rule for a symbolic link met in a directory, for `user` (the one who
// follows it). Another user who may write the directory may have put the
// link there to send the user's writes elsewhere, so a link is followed
// only when
//   - it belongs to the user or to the superuser, or
//   - no one but the user can write its directory: no write bit for the
//     group or others (an access list that grants more shows in the
//     group's bits), and the directory the user's or the superuser's;
// and, as the kernel has it for sticky directories that everyone may
// write, only when it belongs to the user or to the directory's owner.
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
    std::string refused_link;   // the link the rule refused (EACCES), as a path from where the walk began
};

// The line for standard error that names a link the rule refused.
std::string RefusedLinkNotice(const std::string& link);

// Walks `path` as far as the file's directory and looks at the file's
// name there. A name that is a directory's ("", ".", "..", or a directory
// at the end of the walk) fails with EISDIR; a link the rule refuses with
// EACCES; more links than the walk follows with ELOOP.
WalkedName WalkName(FileCalls& calls, const std::string& path);

// Walks `path` as a directory's, by the same rules: `dir` is that
// directory, and `name` is empty.
WalkedName WalkDirectory(FileCalls& calls, const std::string& path);

}  // namespace vx
