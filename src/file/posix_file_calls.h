// The file services of a POSIX system, with the faster or safer calls of
// its own where the build found them (openat2, O_PATH, O_TMPFILE,
// fallocate, syncfs, statx, Linux's extended attributes) and the portable
// way where it did not:
//   - a walk's step without O_PATH: a directory is opened to be searched
//     (O_SEARCH, else to be read); anything else (a link, a file, a FIFO, a
//     device) is not opened at all but looked at where it lies, and the
//     step's descriptor is a stand-in that shows what was seen;
//   - no unnamed files: the new file is made with a hidden name and no
//     permissions (EOPNOTSUPP here);
//   - no extended-attribute calls: a file's attributes cannot be read
//     (ENOSYS from listing and reading them), so a new file cannot be seen
//     to carry them; a removal finds none to remove (ENODATA);
//   - no syncfs: the file itself, then everything (sync).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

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
    int MakeDirectory(int dir_fd, const char* name, mode_t mode) override;
    long LongestName(int dir_fd) override;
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
    // A walk's step to something that is not a directory, where there are
    // no path descriptors: the descriptor handed out (the reading end of a
    // pipe of its own, which nothing else can be), what the entry was, and
    // a link's text.
    struct StandIn {
        int fd = -1;
        dev_t pipe_dev = 0;
        ino_t pipe_ino = 0;
        struct stat entry {};
        std::string link_text;
    };
    int OpenStepPortably(int dir_fd, const char* name);
    int MakeStandIn(int dir_fd, const char* name, const struct stat& entry);
    const StandIn* StandInFor(int fd);

    // The kernel refused openat2 (too old, or a filter): plain openat.
    [[maybe_unused]] bool no_openat2_ = false;
    std::vector<StandIn> stand_ins_;
};

}  // namespace vx
