#include "file/posix_file_calls.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "valdrix_features.h"

#if VALDRIX_HAVE_FLOCK
#include <sys/file.h>
#endif
#if VALDRIX_HAVE_SYS_RANDOM_H && (VALDRIX_HAVE_GETRANDOM || VALDRIX_HAVE_GETENTROPY)
#include <sys/random.h>
#endif
#if VALDRIX_HAVE_OPENAT2
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif
#if VALDRIX_HAVE_LINUX_XATTR
#include <sys/xattr.h>
#endif

namespace vx {

namespace {

// How often a step looks again at an entry that changed between the look
// and the open.
constexpr int kLookAttempts = 8;
// Room for the longest link text a walk takes, and one byte more to see
// that it was longer.
constexpr std::size_t kLinkTextRoom = 4097;

#if VALDRIX_HAVE_O_SEARCH
constexpr int kSearchDirectory = O_SEARCH;
#else
constexpr int kSearchDirectory = O_RDONLY;
#endif

// The same entry, unchanged: a link's text cannot change without its
// status changing with it.
bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_size == b.st_size &&
           a.st_ctime == b.st_ctime;
}

}  // namespace

int PosixFileCalls::OpenStep(int dir_fd, const char* name) {
#if VALDRIX_HAVE_O_PATH
#if VALDRIX_HAVE_OPENAT2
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
#else
    return OpenStepPortably(dir_fd, name);
#endif
}

// Without path descriptors a directory is opened (to be searched where the
// system can, else to be read) and must be the directory looked at; all
// else gets a stand-in, so that a step never opens a device or a FIFO.
int PosixFileCalls::OpenStepPortably(int dir_fd, const char* name) {
    // Stand-ins closed since are forgotten.
    std::erase_if(stand_ins_, [](const StandIn& s) {
        struct stat now {};
        return ::fstat(s.fd, &now) != 0 || now.st_dev != s.pipe_dev || now.st_ino != s.pipe_ino;
    });
    for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
        struct stat entry {};
        if (::fstatat(dir_fd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (!S_ISDIR(entry.st_mode)) {
            const int fd = MakeStandIn(dir_fd, name, entry);
            if (fd != -2) return fd;
            continue;
        }
        const int fd = ::openat(dir_fd, name, kSearchDirectory | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            // Replaced by a link or a file meanwhile: looked at again.
            if (errno == ELOOP || errno == ENOTDIR || errno == EMLINK) continue;
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The stand-in's descriptor, or -1 with errno set, or -2 when the entry
// changed while it was read.
int PosixFileCalls::MakeStandIn(int dir_fd, const char* name, const struct stat& entry) {
    StandIn stand_in;
    stand_in.entry = entry;
    if (S_ISLNK(entry.st_mode)) {
        char text[kLinkTextRoom];
        const ssize_t size = ::readlinkat(dir_fd, name, text, sizeof text);
        if (size < 0) return errno == EINVAL || errno == ENOENT ? -2 : -1;
        struct stat again {};
        if (::fstatat(dir_fd, name, &again, AT_SYMLINK_NOFOLLOW) != 0 || !SameEntry(entry, again)) return -2;
        stand_in.link_text.assign(text, static_cast<std::size_t>(size));
    }
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[1]);
    struct stat own {};
    if (::fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || ::fstat(ends[0], &own) != 0) {
        const int e = errno;
        ::close(ends[0]);
        errno = e;
        return -1;
    }
    stand_in.fd = ends[0];
    stand_in.pipe_dev = own.st_dev;
    stand_in.pipe_ino = own.st_ino;
    stand_ins_.push_back(std::move(stand_in));
    return ends[0];
}

const PosixFileCalls::StandIn* PosixFileCalls::StandInFor(int fd) {
    const auto it = std::find_if(stand_ins_.begin(), stand_ins_.end(), [fd](const StandIn& s) { return s.fd == fd; });
    if (it == stand_ins_.end()) return nullptr;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_dev == it->pipe_dev && now.st_ino == it->pipe_ino) return &*it;
    // The number was closed and given to another file since.
    stand_ins_.erase(it);
    return nullptr;
}

int PosixFileCalls::OpenAt(int dir_fd, const char* name, int flags, mode_t mode) {
    const int fd = ::openat(dir_fd, name, flags, mode);
#ifdef EFTYPE
    // A link refused for O_NOFOLLOW is ELOOP to the program, as POSIX has it.
    if (fd < 0 && errno == EFTYPE && (flags & O_NOFOLLOW)) errno = ELOOP;
#endif
    if (fd < 0 && errno == EMLINK && (flags & O_NOFOLLOW)) {
        struct stat entry {};
        if (::fstatat(dir_fd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) errno = ELOOP;
        else errno = EMLINK;
    }
    return fd;
}

int PosixFileCalls::OpenUnnamed(int dir_fd) {
#if VALDRIX_HAVE_UNNAMED_FILES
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
#if VALDRIX_HAVE_UNNAMED_FILES
    // The superuser names the file by its descriptor; everyone else through
    // the process's own table of descriptors.
    if (::linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW);
#else
    (void)fd, (void)dir_fd, (void)name;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// No other flag that F_SETFL changes is set on the definition file.
int PosixFileCalls::Unblock(int fd) { return ::fcntl(fd, F_SETFL, 0); }

int PosixFileCalls::Stat(int fd, struct stat* st) {
    if (const StandIn* stand_in = stand_ins_.empty() ? nullptr : StandInFor(fd)) {
        *st = stand_in->entry;
        return 0;
    }
    return ::fstat(fd, st);
}

int PosixFileCalls::StatAt(int dir_fd, const char* name, struct stat* st, int flags) {
    return ::fstatat(dir_fd, name, st, flags);
}

ssize_t PosixFileCalls::ReadLink(int fd, char* buffer, std::size_t size) {
    if (const StandIn* stand_in = stand_ins_.empty() ? nullptr : StandInFor(fd)) {
        if (!S_ISLNK(stand_in->entry.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        const std::size_t n = std::min(size, stand_in->link_text.size());
        std::memcpy(buffer, stand_in->link_text.data(), n);
        return static_cast<ssize_t>(n);
    }
#if VALDRIX_HAVE_O_PATH
    return ::readlinkat(fd, "", buffer, size);
#else
    (void)buffer, (void)size;
    errno = EINVAL;
    return -1;
#endif
}

ssize_t PosixFileCalls::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

ssize_t PosixFileCalls::ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

ssize_t PosixFileCalls::WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) {
    return ::pwrite(fd, bytes, size, offset);
}

int PosixFileCalls::Sync(int fd) {
#if VALDRIX_HAVE_F_FULLFSYNC
    // fsync alone leaves the bytes in the disk's own cache there.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return ::fsync(fd);
}

int PosixFileCalls::SyncFileSystem(int fd) {
#if VALDRIX_HAVE_SYNCFS
    return ::syncfs(fd);
#else
    // The file itself, then everything the system holds unwritten.
    if (PosixFileCalls::Sync(fd) != 0 && errno != EINVAL && errno != EROFS) return -1;
    ::sync();
    return 0;
#endif
}

int PosixFileCalls::Truncate(int fd, off_t size) { return ::ftruncate(fd, size); }

int PosixFileCalls::Allocate(int fd, off_t size) {
#if VALDRIX_HAVE_FALLOCATE
    return ::fallocate(fd, 0, 0, size);
#elif VALDRIX_HAVE_POSIX_FALLOCATE
    // The error is returned, not set; EINVAL for a valid range is a file
    // system that cannot reserve.
    const int e = ::posix_fallocate(fd, 0, size);
    if (e == 0) return 0;
    errno = e == EINVAL ? EOPNOTSUPP : e;
    return -1;
#else
    (void)fd, (void)size;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int PosixFileCalls::FileSystemStat(int fd, struct statvfs* fs) { return ::fstatvfs(fd, fs); }

int PosixFileCalls::RenameAt(int from_dir, const char* from, int to_dir, const char* to, bool no_replace) {
    if (!no_replace) return ::renameat(from_dir, from, to_dir, to);
#if VALDRIX_HAVE_RENAMEAT2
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

int PosixFileCalls::MakeDirectory(int dir_fd, const char* name, mode_t mode) { return ::mkdirat(dir_fd, name, mode); }

long PosixFileCalls::LongestName(int dir_fd) {
    errno = 0;
    return ::fpathconf(dir_fd, _PC_NAME_MAX);
}

int PosixFileCalls::ChangeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int PosixFileCalls::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }

#if VALDRIX_HAVE_LINUX_XATTR
ssize_t PosixFileCalls::ListAttributes(int fd, char* names, std::size_t size) { return ::flistxattr(fd, names, size); }

ssize_t PosixFileCalls::GetAttribute(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}

int PosixFileCalls::SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}

int PosixFileCalls::RemoveAttribute(int fd, const char* name) { return ::fremovexattr(fd, name); }
#else
// No calls to see a file's attributes or access list with: they cannot be
// read, so cannot be seen to be kept; none can be seen to be removed.
ssize_t PosixFileCalls::ListAttributes(int, char*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

ssize_t PosixFileCalls::GetAttribute(int, const char*, void*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

int PosixFileCalls::SetAttribute(int, const char*, const void*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

int PosixFileCalls::RemoveAttribute(int, const char*) {
    errno = ENODATA;
    return -1;
}
#endif

int PosixFileCalls::Lock(int fd, int operation) {
#if VALDRIX_HAVE_FLOCK
    return ::flock(fd, operation);
#else
    (void)fd, (void)operation;
    errno = ENOSYS;
    return -1;
#endif
}

int PosixFileCalls::AccessDirectory(int dir_fd, int mode) { return ::faccessat(dir_fd, ".", mode, AT_EACCESS); }

bool PosixFileCalls::MountedApart(int fd, int dir_fd) {
    struct stat own {}, dir {};
    if (::fstat(fd, &own) != 0 || ::fstat(dir_fd, &dir) != 0) return false;
    if (own.st_dev != dir.st_dev) return true;
#if VALDRIX_HAVE_STATX_MOUNT_ID
    struct statx own_x {}, dir_x {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &own_x) != 0) return false;
    if ((own_x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (own_x.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        return true;
    }
    return (own_x.stx_mask & STATX_MNT_ID) && ::statx(dir_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &dir_x) == 0 &&
           (dir_x.stx_mask & STATX_MNT_ID) && own_x.stx_mnt_id != dir_x.stx_mnt_id;
#else
    // A file mounted over by a mount of the same file system (a bind
    // mount) cannot be told apart from the device numbers alone.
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
#if VALDRIX_HAVE_GETRANDOM
    return ::getrandom(bytes, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
#elif VALDRIX_HAVE_GETENTROPY
    // At most 256 bytes at a time; a hidden name takes a few.
    return size <= 256 && ::getentropy(bytes, size) == 0;
#else
    (void)bytes, (void)size;
    return false;
#endif
}

FileCalls& SystemFileCalls() {
    static PosixFileCalls calls;
    return calls;
}

}  // namespace vx
