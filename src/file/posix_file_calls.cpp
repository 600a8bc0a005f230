#include "file/posix_file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define VALDRIX_HAVE_OPENAT2 1
#endif

namespace vx {

int PosixFileCalls::OpenStep(int dir_fd, const char* name) {
#if defined(VALDRIX_HAVE_OPENAT2) && defined(SYS_openat2)
    if (!no_openat2_) {
        open_how how{};
        how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
        no_openat2_ = true;
    }
#endif
    return ::openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int PosixFileCalls::OpenAt(int dir_fd, const char* name, int flags, mode_t mode) {
    return ::openat(dir_fd, name, flags, mode);
}

int PosixFileCalls::OpenUnnamed(int dir_fd) {
#ifdef O_TMPFILE
    const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0);
    // EISDIR and EINVAL: a kernel or a file system without unnamed files.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
#else
    (void)dir_fd;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int PosixFileCalls::LinkUnnamed(int fd, int dir_fd, const char* name) {
    // The superuser names the file by its descriptor; everyone else through
    // the process's own table of descriptors.
    if (::linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW);
}

// No other flag that F_SETFL changes is set on the definition file.
int PosixFileCalls::Unblock(int fd) { return ::fcntl(fd, F_SETFL, 0); }

int PosixFileCalls::Stat(int fd, struct stat* st) { return ::fstat(fd, st); }

int PosixFileCalls::StatAt(int dir_fd, const char* name, struct stat* st, int flags) {
    return ::fstatat(dir_fd, name, st, flags);
}

ssize_t PosixFileCalls::ReadLink(int fd, char* buffer, std::size_t size) { return ::readlinkat(fd, "", buffer, size); }

ssize_t PosixFileCalls::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

ssize_t PosixFileCalls::ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

ssize_t PosixFileCalls::WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) {
    return ::pwrite(fd, bytes, size, offset);
}

int PosixFileCalls::Sync(int fd) { return ::fsync(fd); }

int PosixFileCalls::SyncFileSystem(int fd) {
#ifdef SYS_syncfs
    return ::syncfs(fd);
#else
    (void)fd;
    ::sync();
    return 0;
#endif
}

int PosixFileCalls::Truncate(int fd, off_t size) { return ::ftruncate(fd, size); }

int PosixFileCalls::Allocate(int fd, off_t size) {
#ifdef SYS_fallocate
    return ::fallocate(fd, 0, 0, size);
#else
    return ::posix_fallocate(fd, 0, size) == 0 ? 0 : (errno = EOPNOTSUPP, -1);
#endif
}

int PosixFileCalls::FileSystemStat(int fd, struct statvfs* fs) { return ::fstatvfs(fd, fs); }

int PosixFileCalls::RenameAt(int from_dir, const char* from, int to_dir, const char* to, bool no_replace) {
    if (!no_replace) return ::renameat(from_dir, from, to_dir, to);
#ifdef RENAME_NOREPLACE
    return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
#else
    errno = EINVAL;
    return -1;
#endif
}

int PosixFileCalls::LinkAt(int from_dir, const char* from, int to_dir, const char* to) {
    return ::linkat(from_dir, from, to_dir, to, 0);
}

int PosixFileCalls::UnlinkAt(int dir_fd, const char* name, int flags) { return ::unlinkat(dir_fd, name, flags); }

int PosixFileCalls::ChangeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int PosixFileCalls::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }

ssize_t PosixFileCalls::ListAttributes(int fd, char* names, std::size_t size) { return ::flistxattr(fd, names, size); }

ssize_t PosixFileCalls::GetAttribute(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}

int PosixFileCalls::SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}

int PosixFileCalls::RemoveAttribute(int fd, const char* name) { return ::fremovexattr(fd, name); }

int PosixFileCalls::Lock(int fd, int operation) { return ::flock(fd, operation); }

int PosixFileCalls::AccessDirectory(int dir_fd, int mode) { return ::faccessat(dir_fd, ".", mode, AT_EACCESS); }

bool PosixFileCalls::MountedApart(int fd, int dir_fd) {
    struct stat own {}, dir {};
    if (::fstat(fd, &own) != 0 || ::fstat(dir_fd, &dir) != 0) return false;
    if (own.st_dev != dir.st_dev) return true;
#ifdef STATX_MNT_ID
    struct statx own_x {}, dir_x {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &own_x) != 0) return false;
    if ((own_x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (own_x.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        return true;
    }
    return (own_x.stx_mask & STATX_MNT_ID) && ::statx(dir_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &dir_x) == 0 &&
           (dir_x.stx_mask & STATX_MNT_ID) && own_x.stx_mnt_id != dir_x.stx_mnt_id;
#else
    return false;
#endif
}

uid_t PosixFileCalls::EffectiveUser() { return ::geteuid(); }

mode_t PosixFileCalls::CreationMask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

unsigned long long PosixFileCalls::FileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ~0ull;
    return limit.rlim_cur;
}

bool PosixFileCalls::Random(void* bytes, std::size_t size) {
    return ::getrandom(bytes, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
}

FileCalls& SystemFileCalls() {
    static PosixFileCalls calls;
    return calls;
}

}  // namespace vx
