// The file services of a POSIX system (with Linux's own where the kernel
// has them: openat2, O_TMPFILE, fallocate, syncfs, statx).
#pragma once

#include "file/file_calls.h"

namespace vx {

class PosixFileCalls : public FileCalls {
public:
    int OpenStep(int dir_fd, const char* name) override;
    int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override;
    int OpenUnnamed(int dir_fd) override;
    int LinkUnnamed(int fd, int dir_fd, const char* name) override;
    int Unblock(int fd) override;
    int Stat(int fd, struct stat* st) override;
    int StatAt(int dir_fd, const char* name, struct stat* st, int flags) override;
    ssize_t ReadLink(int fd, char* buffer, std::size_t size) override;
    ssize_t Read(int fd, void* buffer, std::size_t size) override;
    ssize_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset) override;
    ssize_t WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) override;
    int Sync(int fd) override;
    int SyncFileSystem(int fd) override;
    int Truncate(int fd, off_t size) override;
    int Allocate(int fd, off_t size) override;
    int FileSystemStat(int fd, struct statvfs* fs) override;
    int RenameAt(int from_dir, const char* from, int to_dir, const char* to, bool no_replace) override;
    int LinkAt(int from_dir, const char* from, int to_dir, const char* to) override;
    int UnlinkAt(int dir_fd, const char* name, int flags) override;
    int ChangeOwner(int fd, uid_t owner, gid_t group) override;
    int ChangeMode(int fd, mode_t mode) override;
    ssize_t ListAttributes(int fd, char* names, std::size_t size) override;
    ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size) override;
    int SetAttribute(int fd, const char* name, const void* value, std::size_t size) override;
    int RemoveAttribute(int fd, const char* name) override;
    int Lock(int fd, int operation) override;
    int AccessDirectory(int dir_fd, int mode) override;
    bool MountedApart(int fd, int dir_fd) override;
    uid_t EffectiveUser() override;
    mode_t CreationMask() override;
    unsigned long long FileSizeLimit() override;
    bool Random(void* bytes, std::size_t size) override;

private:
    // The kernel refused openat2 (too old, or a filter): plain openat.
    bool no_openat2_ = false;
};

}  // namespace vx
