#include "control/file_access.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>


namespace vx {

namespace {

bool DirectoryMissing(const std::string& path) {
    struct stat st {};
    const std::string dir = DirectoryOf(path);
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(st.st_mode);
}

// Every symbolic link along `dir` as typed, by the link rule. Each prefix
// of the path is looked at where the kernel's own walk finds it; the links
// are never read.
bool LinksAlongMayBeFollowed(const std::string& dir) {
    for (std::size_t end = 1; end <= dir.size(); ++end) {
        if (end < dir.size() && dir[end] != '/') continue;
        if (dir[end - 1] == '/') continue;
        const std::string prefix = dir.substr(0, end);
        struct stat link {};
        // A prefix that cannot be looked at fails the walk itself, which
        // then names the cause.
        if (::lstat(prefix.c_str(), &link) != 0) return true;
        if (!S_ISLNK(link.st_mode)) continue;
        struct stat parent {};
        if (::stat(DirectoryOf(prefix).c_str(), &parent) != 0) return true;
        if (!LinkMayBeFollowed(link, parent)) return false;
    }
    return true;
}

// How many times the name may change under an open before it is given up.
constexpr int kOpenAttempts = 8;

}  // namespace

int FileErrorFor(int errno_value, FileAccess access, const std::string& path) {
    switch (errno_value) {
    case ENOENT:
        if (DirectoryMissing(path)) return 76;
        return access == FileAccess::Read ? 53 : 76;
    case ENOTDIR:
        return 76;
    case EISDIR:
    case EACCES:
    case EPERM:
        return 75;
    case EROFS:
    case EWOULDBLOCK:
    case ETXTBSY:
        return 70;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
    case EINVAL:  // a file system with naming rules of its own refusing a character
        return 64;
    case EMFILE:
    case ENFILE:
    case EMLINK:
        return 67;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 61;
    case EIO:
        return 57;
    case ENXIO:
    case ENODEV:
        return 68;
    case ENOMEDIUM:
        return 71;
    default:
        return access == FileAccess::Read ? 53 : 57;
    }
}

void RaiseFileError(int errno_value, FileAccess access, const std::string& path, const Where& where) {
    Raise(FileErrorFor(errno_value, access, path), where);
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastComponentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool LinkMayBeFollowed(const struct stat& link, const struct stat& directory) {
    const bool shared_sticky = (directory.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared_sticky || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

int OpenDirectoryOf(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    // Most paths hold no link at all: one walk that refuses every link
    // finds that out, and the links need no look of their own.
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // ELOOP: a link on the way; ENOSYS, EPERM: no such walk here.
    if (errno != ELOOP && errno != ENOSYS && errno != EPERM) return -1;
    if (!LinksAlongMayBeFollowed(dir)) {
        errno = EACCES;
        return -1;
    }
    return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

NamedFile::~NamedFile() {
    if (fd >= 0) ::close(fd);
    if (dir_fd >= 0) ::close(dir_fd);
}

void OpenNamedFile(Platform& machine, const std::string& path, FileAccess access, NamedFile& file, const Where& where,
                   const FileIdentity* loaded) {
    const bool writing = access == FileAccess::Write;
    file.name = LastComponentOf(path);
    // A name that ends in a slash, "." or ".." is a directory's.
    if (file.name.empty() || file.name == "." || file.name == "..") Raise(75, where);
    machine.CheckOutsideEnd();
    file.dir_fd = OpenDirectoryOf(path);
    if (file.dir_fd < 0) RaiseFileError(errno, access, path, where);
    // The directory itself counts for a link in it, and for a save.
    bool dir_known = false;
    const auto know_dir = [&] {
        if (!dir_known && ::fstat(file.dir_fd, &file.dir_st) != 0) RaiseFileError(errno, access, path, where);
        dir_known = true;
    };
    if (writing) know_dir();

    // The file found must be the one last read, or one of the same owner.
    auto check_loaded = [&](const struct stat& found) {
        if (loaded != nullptr && (found.st_dev != loaded->device || found.st_ino != loaded->inode) &&
            found.st_uid != loaded->owner) {
            Raise(75, where);
        }
    };

    const char* name = file.name.c_str();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        machine.CheckOutsideEnd();
        struct stat entry {};
        if (::fstatat(file.dir_fd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !writing) RaiseFileError(errno, access, path, where);
            // Nothing of that name: a new file, made here and nowhere else
            // (a link planted meanwhile is not followed).
            file.fd = ::openat(file.dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                               0666);
            if (file.fd < 0 && errno == EEXIST) continue;
            if (file.fd < 0) RaiseFileError(errno, access, path, where);
            file.created = true;
            if (::fstat(file.fd, &file.st) != 0) RaiseFileError(errno, access, path, where);
            break;
        }
        file.through_link = S_ISLNK(entry.st_mode);
        if (file.through_link && loaded != nullptr && !loaded->through_link) Raise(75, where);
        struct stat target = entry;
        int create = 0;
        if (file.through_link) {
            know_dir();
            if (!LinkMayBeFollowed(entry, file.dir_st)) Raise(75, where);
            if (::fstatat(file.dir_fd, name, &target, 0) != 0) {
                // A link to nothing: a save creates the file it names.
                if (errno != ENOENT || !writing) RaiseFileError(errno, access, path, where);
                target.st_mode = S_IFREG;
                create = O_CREAT;
            }
        }
        // A directory, a FIFO, a socket or a device is refused before it is
        // opened: opening some of them waits, or does something of its own.
        if (!S_ISREG(target.st_mode)) Raise(75, where);
        if (create == 0) check_loaded(target);
        const int flags = (writing ? O_RDWR : O_RDONLY) | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                          (file.through_link ? 0 : O_NOFOLLOW);
        file.fd = ::openat(file.dir_fd, name, flags, 0666);
        if (file.fd < 0) {
            // The name changed between the look and the open: look again.
            if ((errno == ENOENT && create == 0) || (errno == ELOOP && !file.through_link)) continue;
            RaiseFileError(errno, access, path, where);
        }
        if (::fstat(file.fd, &file.st) != 0) RaiseFileError(errno, access, path, where);
        if (!S_ISREG(file.st.st_mode)) Raise(75, where);
        if (create == 0) check_loaded(file.st);
        if (file.through_link) {
            // The link followed must be the one the rule allowed.
            struct stat again {};
            if (::fstatat(file.dir_fd, name, &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_dev != entry.st_dev ||
                again.st_ino != entry.st_ino) {
                ::close(file.fd);
                file.fd = -1;
                continue;
            }
        }
        break;
    }
    if (file.fd < 0) Raise(75, where);
    // The open could not wait; reading and writing the file may. (No other
    // flag that F_SETFL changes was set.)
    ::fcntl(file.fd, F_SETFL, 0);
}

}  // namespace vx
