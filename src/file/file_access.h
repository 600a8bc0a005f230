// Opening the definition file by its name without surprises: the name is
// walked once (see path_walk.h) to the file's directory, which is held
// open, and every later use of the file goes through that directory; no
// open can block; only a regular file is used; a symbolic link that
// another user could have put in the file's way is not followed (and
// standard error is told which), and a file that does not exist is never
// made through a link.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "file/file_calls.h"
#include "file/unique_fd.h"
#include "pc/platform.h"

namespace vx {

// The error number for an operating system failure (an errno value) while
// reading or writing the definition file at `path`.
enum class FileAccess { Read, Write };
ErrorNumber FileErrorFor(int errno_value, FileAccess access, const std::string& path);

[[noreturn]] void RaiseFileError(int errno_value, FileAccess access, const std::string& path, const Where& where);

// The directory part of a path as typed ("." when it has none) and its last
// component.
std::string DirectoryOf(const std::string& path);
std::string LastComponentOf(const std::string& path);

// A file or a directory, as the system tells one from another: its device
// and inode number, and, where the file system keeps it, when it was made
// (an inode number freed by a removal may be given to the next file made).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool born_known = false;
    struct timespec born {};
};
FileIdentity IdentityOf(const struct stat& st);
// The same with the birth time of the file open on `fd`, where it is known.
FileIdentity IdentityOf(FileCalls& calls, int fd, const struct stat& st);
inline bool SameFile(const FileIdentity& a, const struct stat& b) {
    return a.device == b.st_dev && a.inode == b.st_ino;
}
// The same file: device and inode, and the birth time where both know it.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// Where a load found the file: its directory, held open (a path
// descriptor, which lets no one read or write anything) from that load on,
// the file's name in it, and what both were then. The file itself is held
// open too (never read or written through again): while it is, its inode
// number cannot go to another file, so a file of that number at the name
// is the one loaded.
struct HeldName {
    UniqueFd dir;
    std::string name;
    FileIdentity directory;
    FileIdentity file;
    UniqueFd file_fd;
    bool through_link = false;  // the name given is a symbolic link to the file
};

// A file opened by name. Closes what it holds when it goes.
struct NamedFile {
    int dir_fd = -1;            // the directory the name lies in (own_dir's, or a held one)
    UniqueFd own_dir;           // that directory, when this open walked to it
    std::string dir_path;       // that directory's path, when this open walked to it
    std::string name;           // the name's last component in it
    UniqueFd fd;                // the regular file
    bool through_link = false;  // the name given is a symbolic link to it
    bool created = false;       // the name led to nothing and the file is new
    // After a load: the file at the name is not the one loaded, but one
    // its owner put in its place (another editor's save does that). Only a
    // new file may be put in place of it (see file_rewrite.h).
    bool replaced = false;
    struct stat st {};          // the file
    struct stat dir_st {};      // the directory
};

// Opens `path` for reading (a file that exists) or for writing (read and
// write; created, with the permissions a new file gets, when the name leads
// to nothing, but never through a link). Anything but a regular file, and
// a link the rule refuses, is "Path/File access error"; every other failure
// is raised by its cause. A link refused adds a line naming it to
// `notices` (for standard error) before the error is raised.
//
// With `loaded` (a save after a load), the name is not walked again to be
// used: the file is opened in the directory held since the load. The name
// must still lead to that directory and that name in it, and the file
// there must be the one loaded (its inode number, and its birth time where
// the file system keeps one), or one of the loaded file's owner put in its
// place (`replaced`: never to be written in place, only replaced by a new
// file, see file_rewrite.h), or nothing (the file was removed: it is made
// again, unless the name was a link); otherwise it is "Path/File access
// error", found before anything is created. Looks on `machine` for an end from outside
// between its steps.
void OpenNamedFile(Platform& machine, FileCalls& calls, const std::string& path, FileAccess access, NamedFile& file,
                   std::vector<std::string>& notices, const Where& where, const HeldName* loaded = nullptr);

// Whether `path`, walked now, still leads to the directory held and the
// same name in it.
bool StillLeadsTo(FileCalls& calls, const std::string& path, const HeldName& held);

}  // namespace vx
