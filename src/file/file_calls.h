// The operating system's file services as the definition file uses them,
// one call each, with the system's own arguments and results (-1 with errno
// set on a failure). The program uses the system's own (SystemFileCalls);
// a test can put one of its own in between, to see the calls in the order
// they are made or to make one of them fail.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

namespace vx {

class FileCalls {
public:
    virtual ~FileCalls() = default;

    // One step of a walk: `name` (one component, or "/" or ".") in the
    // directory `dir_fd`, as a path descriptor; a symbolic link is opened
    // itself, never followed.
    virtual int OpenStep(int dir_fd, const char* name) = 0;
    // openat(2).
    virtual int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) = 0;
    // A new regular file in the directory `dir_fd` that has no name yet,
    // open to read and write, with no permissions; EOPNOTSUPP where the
    // file system makes none.
    virtual int OpenUnnamed(int dir_fd) = 0;
    // Gives the unnamed file `fd` the name `name` in `dir_fd`; EEXIST when
    // the name is taken.
    virtual int LinkUnnamed(int fd, int dir_fd, const char* name) = 0;
    // Lets reads and writes of `fd` wait again (it was opened not to).
    virtual int Unblock(int fd) = 0;
    virtual int Stat(int fd, struct stat* st) = 0;
    virtual int StatAt(int dir_fd, const char* name, struct stat* st, int flags) = 0;
    // The text of the symbolic link that the path descriptor `fd` is open on.
    virtual ssize_t ReadLink(int fd, char* buffer, std::size_t size) = 0;
    virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset) = 0;
    virtual ssize_t WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) = 0;
    virtual int Sync(int fd) = 0;
    // Writes out everything of the file system that `fd` lies on.
    virtual int SyncFileSystem(int fd) = 0;
    virtual int Truncate(int fd, off_t size) = 0;
    // Reserves the first `size` bytes of the file.
    virtual int Allocate(int fd, off_t size) = 0;
    virtual int FileSystemStat(int fd, struct statvfs* fs) = 0;
    // renameat(2); with `no_replace`, EEXIST when `to` is taken.
    virtual int RenameAt(int from_dir, const char* from, int to_dir, const char* to, bool no_replace) = 0;
    virtual int LinkAt(int from_dir, const char* from, int to_dir, const char* to) = 0;
    virtual int UnlinkAt(int dir_fd, const char* name, int flags) = 0;
    // mkdirat(2): a new directory, never one that is there already (EEXIST).
    virtual int MakeDirectory(int dir_fd, const char* name, mode_t mode) = 0;
    // The longest name an entry of the directory `dir_fd` may have
    // (fpathconf's _PC_NAME_MAX); -1 when the system cannot tell.
    virtual long LongestName(int dir_fd) = 0;
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
    virtual int ChangeMode(int fd, mode_t mode) = 0;
    // The extended attributes of a file, as flistxattr, fgetxattr,
    // fsetxattr and fremovexattr.
    virtual ssize_t ListAttributes(int fd, char* names, std::size_t size) = 0;
    virtual ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size) = 0;
    virtual int SetAttribute(int fd, const char* name, const void* value, std::size_t size) = 0;
    virtual int RemoveAttribute(int fd, const char* name) = 0;
    // flock(2).
    virtual int Lock(int fd, int operation) = 0;
    // Whether the effective user may `mode` (R_OK, W_OK, X_OK) the directory
    // `dir_fd` itself.
    virtual int AccessDirectory(int dir_fd, int mode) = 0;
    // Whether the file `fd` is a mount of its own, apart from the directory
    // `dir_fd` it is named in.
    virtual bool MountedApart(int fd, int dir_fd) = 0;
    virtual uid_t EffectiveUser() = 0;
    // The process's file-creation mask.
    virtual mode_t CreationMask() = 0;
    // The largest file the process may write (RLIMIT_FSIZE); the largest
    // number when there is no limit.
    virtual unsigned long long FileSizeLimit() = 0;
    // Fills `bytes` with random bytes; false when there are none to be had.
    virtual bool Random(void* bytes, std::size_t size) = 0;
};

// The operating system's own.
FileCalls& SystemFileCalls();

}  // namespace vx
