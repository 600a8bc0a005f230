// Opening the definition file by its name without surprises: the name is
// split into its directory, held open, and its last component, so that
// every later use of the name goes through that one directory; no open can
// block; only a regular file is used; and a symbolic link that someone else
// planted in a shared sticky directory is not followed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "control/error_report.h"
#include "control/unique_fd.h"
#include "platform/platform.h"

namespace vx {

// The error number for an operating system failure (an errno value) while
// reading or writing the definition file at `path`.
enum class FileAccess { Read, Write };
int FileErrorFor(int errno_value, FileAccess access, const std::string& path);

[[noreturn]] void RaiseFileError(int errno_value, FileAccess access, const std::string& path, const Where& where);

// The directory part of a path as typed ("." when it has none) and its last
// component.
std::string DirectoryOf(const std::string& path);
std::string LastComponentOf(const std::string& path);

// The rule for a symbolic link met in a directory: in a sticky directory
// that others may write, it is followed only when it belongs to the user or
// to the directory's owner.
bool LinkMayBeFollowed(const struct stat& link, const struct stat& directory);

// Opens the directory part of `path` (a path descriptor, enough to name
// files in it) after checking every symbolic link along the path as typed
// by the rule above. Not open, with errno set, when it fails: EACCES when a
// link is refused.
UniqueFd OpenDirectoryOf(const std::string& path);

// What the name led to when the file was last read: a save writes only
// that file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool through_link = false;  // the name was a symbolic link
};

// A file opened by name. Closes what it holds when it goes.
struct NamedFile {
    UniqueFd dir_fd;            // the directory the name lies in
    std::string name;           // the name's last component
    UniqueFd fd;                // the regular file
    bool through_link = false;  // the name is a symbolic link to it
    bool created = false;       // the name led to nothing and the file is new
    struct stat st {};          // the file
    struct stat dir_st {};      // the directory (for writing, or a link)
};

// Opens `path` for reading (a file that exists) or for writing (read and
// write; created, with the permissions a new file gets, when the name leads
// to nothing). Anything but a regular file, and a link the rule refuses,
// is "Path/File access error"; every other failure is raised by its cause.
// With `loaded`, the name must still lead to that file or to one of the same
// owner (another program's save replaces a file with a new one), and be a
// link only if it was one; otherwise it is "Path/File access error" too,
// found before anything is created. Looks on `machine` for an end from
// outside between its steps.
void OpenNamedFile(Platform& machine, const std::string& path, FileAccess access, NamedFile& file, const Where& where,
                   const FileIdentity* loaded = nullptr);

}  // namespace vx
