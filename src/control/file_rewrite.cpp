#include "control/file_rewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "control/temporary_file.h"
#include "control/unique_fd.h"

namespace vx {

namespace {

constexpr std::size_t kChunk = 1 << 16;
// The largest file whose bytes a rewrite in place keeps whole.
constexpr off_t kKeepWhole = off_t{64} << 20;

// Writes all of `bytes` at `offset`; with a `machine`, looks on it for an
// end from outside before each chunk. Returns 0 or the errno value.
int WriteAllAt(int fd, std::string_view bytes, off_t offset, Platform* machine) {
    while (!bytes.empty()) {
        if (machine != nullptr) machine->CheckOutsideEnd();
        const ssize_t n = ::pwrite(fd, bytes.data(), std::min(bytes.size(), kChunk), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

// fsync; file systems that cannot sync count as synced.
int Sync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

void SyncDirectory(int dir_fd) {
    // A path descriptor cannot be synced: the directory is opened to read.
    const UniqueFd fd(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.is_open()) Sync(fd.get());
}

// Reads the first `size` bytes of the file (fewer if it is shorter).
int ReadPrefix(Platform& machine, int fd, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        machine.CheckOutsideEnd();
        const ssize_t n = ::pread(fd, bytes.data() + got, std::min(size - got, kChunk), static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

bool WithinFileSizeLimit(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

// Reserves room for `new_size` bytes before any byte changes. Where the
// file system cannot reserve, its free space must hold the growth. Returns
// 0 or the errno value.
int Reserve(Platform& machine, int fd, off_t old_size, off_t new_size) {
    if (new_size == 0) return 0;
    while (::fallocate(fd, 0, 0, new_size) != 0) {
        if (errno == EINTR) {
            machine.CheckOutsideEnd();
            continue;
        }
        if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        if (new_size <= old_size) return 0;
        struct statvfs fs {};
        // A file system that gives no figures (f_blocks 0) is not judged.
        if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0) return 0;
        const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
        const unsigned long long growth = static_cast<unsigned long long>(new_size - old_size);
        return blocks * fs.f_frsize < growth ? ENOSPC : 0;
    }
    return 0;
}

// The file's old bytes, put back when the rewrite does not complete.
class OldContent {
public:
    OldContent(int fd, std::string bytes, off_t size) : fd_(fd), bytes_(std::move(bytes)), size_(size) {}
    OldContent(const OldContent&) = delete;
    OldContent& operator=(const OldContent&) = delete;
    ~OldContent() {
        if (kept_) return;
        if (touched_) WriteAllAt(fd_, bytes_, 0, nullptr);
        [[maybe_unused]] const int cut = ::ftruncate(fd_, size_);
        Sync(fd_);
    }
    void Touch() { touched_ = true; }
    void Drop() { kept_ = true; }

private:
    int fd_;
    std::string bytes_;
    off_t size_;
    bool touched_ = false;
    bool kept_ = false;
};

void RewriteInPlace(Platform& machine, NamedFile& file, std::string_view bytes, const std::string& path,
                    const Where& where) {
    const auto raise = [&](int e) { RaiseFileError(e, FileAccess::Write, path, where); };
    const int fd = file.fd.get();
    // A write past the file-size limit would fail where the old bytes
    // could not be put back either.
    if (!WithinFileSizeLimit(bytes.size())) Raise(61, where);
    struct stat now {};
    if (::fstat(fd, &now) != 0) raise(errno);
    const off_t new_size = static_cast<off_t>(bytes.size());
    // The present bytes, to put back. Of a file too large to hold, only
    // those the new content covers: the rest is cut only after every write
    // has succeeded.
    const off_t kept = now.st_size <= kKeepWhole ? now.st_size : std::min(now.st_size, new_size);
    std::string old;
    if (const int e = ReadPrefix(machine, fd, static_cast<std::size_t>(kept), old)) raise(e);
    OldContent guard(fd, std::move(old), now.st_size);
    if (const int e = Reserve(machine, fd, now.st_size, new_size)) raise(e);
    guard.Touch();
    if (const int e = WriteAllAt(fd, bytes, 0, &machine)) raise(e);
    machine.CheckOutsideEnd();
    if (::ftruncate(fd, new_size) != 0) raise(errno);
    if (const int e = Sync(fd)) raise(e);
    guard.Drop();
}

// A new file beside the others in the directory, under a name of its own,
// removed again unless it is kept; nothing when none can be made.
std::optional<TemporaryFile> CreateBeside(int dir_fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            // No randomness to be had: the process and the attempt.
            unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u + static_cast<unsigned>(attempt);
            for (unsigned char& r : random) {
                r = static_cast<unsigned char>(value);
                value = value * 1103515245u + 12345u;
            }
        }
        std::string name = ".valdrix-";
        for (const unsigned char r : random) name += "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
        UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (fd.is_open()) return TemporaryFile(dir_fd, std::move(name), std::move(fd));
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool CopyExtendedAttributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // none can exist there
    if (size == 0) return true;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) return false;
        std::vector<char> value(static_cast<std::size_t>(length));
        length = ::fgetxattr(from, name, value.data(), value.size());
        if (length < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0) return false;
    }
    return true;
}

bool IsMountOfItsOwn(const NamedFile& file) {
    if (file.st.st_dev != file.dir_st.st_dev) return true;
    struct statx own {}, dir {};
    if (::statx(file.fd.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &own) != 0) return false;
    if ((own.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (own.stx_attributes & STATX_ATTR_MOUNT_ROOT)) return true;
    return (own.stx_mask & STATX_MNT_ID) && ::statx(file.dir_fd.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &dir) == 0 &&
           (dir.stx_mask & STATX_MNT_ID) && own.stx_mnt_id != dir.stx_mnt_id;
}

// Whether a new file renamed over the old one would be the same file to
// everyone else, as far as can be seen before trying.
bool RenameLooksClean(const NamedFile& file) {
    if (file.through_link || file.st.st_nlink != 1 || IsMountOfItsOwn(file)) return false;
    if (::faccessat(file.dir_fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
    // In a sticky directory only the file's owner or the directory's may
    // replace it.
    const uid_t me = ::geteuid();
    return !(file.dir_st.st_mode & S_ISVTX) || me == 0 || file.st.st_uid == me || file.dir_st.st_uid == me;
}

// Writes a new file beside the old one and renames it over. Returns false,
// with nothing changed and nothing left, when the road turns out not to be
// clean or fails: the file is then rewritten in place.
// Whether the new file `made` takes the old one's owner, group and mode.
bool SameOwnerAndMode(const struct stat& made, const struct stat& old) {
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777);
}

bool ReplaceByRename(Platform& machine, NamedFile& file, std::string_view bytes) {
    const int dir_fd = file.dir_fd.get();
    std::optional<TemporaryFile> temp = CreateBeside(dir_fd);
    if (!temp) return false;
    // The mode after the owner: a change of owner drops set-user-ID bits.
    [[maybe_unused]] const int owned = ::fchown(temp->fd(), file.st.st_uid, file.st.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(temp->fd(), file.st.st_mode & 07777);
    if (!CopyExtendedAttributes(file.fd.get(), temp->fd())) return false;
    struct stat made {};
    if (::fstat(temp->fd(), &made) != 0 || !SameOwnerAndMode(made, file.st)) return false;
    if (WriteAllAt(temp->fd(), bytes, 0, &machine) != 0 || Sync(temp->fd()) != 0) return false;
    machine.CheckOutsideEnd();
    // EBUSY (a mount point), EXDEV, EPERM (a sticky directory) and the like:
    // the rename cannot be done after all.
    if (::renameat(dir_fd, temp->name().c_str(), dir_fd, file.name.c_str()) != 0) return false;
    temp->Keep();
    SyncDirectory(dir_fd);
    return true;
}

void WriteNewFile(Platform& machine, NamedFile& file, std::string_view bytes, const std::string& path,
                  const Where& where) {
    // The file made by the open, removed again if the write fails.
    TemporaryFile made(file.dir_fd.get(), file.name);
    if (const int e = WriteAllAt(file.fd.get(), bytes, 0, &machine)) RaiseFileError(e, FileAccess::Write, path, where);
    if (const int e = Sync(file.fd.get())) RaiseFileError(e, FileAccess::Write, path, where);
    made.Keep();
    SyncDirectory(file.dir_fd.get());
}

}  // namespace

Rewrite RewriteFile(Platform& machine, NamedFile& file, std::string_view bytes, const std::string& path,
                    const Where& where) {
    if (file.created) {
        WriteNewFile(machine, file, bytes, path, where);
        return Rewrite::NewFile;
    }
    // A read-only file stays refused, even for the superuser.
    if ((file.st.st_mode & 0222) == 0) Raise(75, where);
    // Another program holding the file locked for itself keeps us out.
    if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) Raise(70, where);
    if (RenameLooksClean(file) && ReplaceByRename(machine, file, bytes)) return Rewrite::Renamed;
    RewriteInPlace(machine, file, bytes, path, where);
    return Rewrite::InPlace;
}

}  // namespace vx
