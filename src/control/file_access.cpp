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

UniqueFd OpenDirectoryOf(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    // Most paths hold no link at all: one walk that refuses every link
    // finds that out, and the links need no look of their own.
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    // ELOOP: a link on the way; ENOSYS, EPERM: no such walk here.
    if (errno != ELOOP && errno != ENOSYS && errno != EPERM) return UniqueFd();
    if (!LinksAlongMayBeFollowed(dir)) {
        errno = EACCES;
        return UniqueFd();
    }
    return UniqueFd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

namespace {

// One open by name, step by step: the directory, then the name's entry,
// which leads to nothing (a new file), to a link or to the file itself.
class Opening {
public:
    Opening(Platform& machine, const std::string& path, FileAccess access, NamedFile& file, const Where& where,
            const FileIdentity* loaded)
        : machine_(machine), path_(path), access_(access), file_(file), where_(where), loaded_(loaded) {}

    void Run() {
        file_.name = LastComponentOf(path_);
        // A name that ends in a slash, "." or ".." is a directory's.
        if (file_.name.empty() || file_.name == "." || file_.name == "..") Raise(75, where_);
        machine_.CheckOutsideEnd();
        file_.dir_fd = OpenDirectoryOf(path_);
        if (!file_.dir_fd.is_open()) Fail(errno);
        // The directory itself counts for a save.
        if (Writing()) KnowDirectory();
        for (int attempt = 0; attempt < kOpenAttempts && !file_.fd.is_open(); ++attempt) {
            machine_.CheckOutsideEnd();
            struct stat entry {};
            if (::fstatat(file_.dir_fd.get(), Name(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT || !Writing()) Fail(errno);
                CreateNew();
            } else {
                OpenFound(entry);
            }
        }
        if (!file_.fd.is_open()) Raise(75, where_);
        // The open could not wait; reading and writing the file may. (No
        // other flag that F_SETFL changes was set.)
        ::fcntl(file_.fd.get(), F_SETFL, 0);
    }

private:
    bool Writing() const { return access_ == FileAccess::Write; }
    const char* Name() const { return file_.name.c_str(); }
    [[noreturn]] void Fail(int errno_value) const { RaiseFileError(errno_value, access_, path_, where_); }

    // The directory's own status, for a save and for a link in it.
    void KnowDirectory() {
        if (!dir_known_ && ::fstat(file_.dir_fd.get(), &file_.dir_st) != 0) Fail(errno);
        dir_known_ = true;
    }

    // The file found must be the one last read, or one of the same owner.
    void CheckLoaded(const struct stat& found) const {
        if (loaded_ != nullptr && (found.st_dev != loaded_->device || found.st_ino != loaded_->inode) &&
            found.st_uid != loaded_->owner) {
            Raise(75, where_);
        }
    }

    // Nothing of that name: a new file, made here and nowhere else (a link
    // planted meanwhile is not followed). Leaves the file closed when the
    // name was taken meanwhile, for another attempt.
    void CreateNew() {
        file_.fd.reset(::openat(file_.dir_fd.get(), Name(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        if (!file_.fd.is_open()) {
            if (errno == EEXIST) return;
            Fail(errno);
        }
        file_.created = true;
        if (::fstat(file_.fd.get(), &file_.st) != 0) Fail(errno);
    }

    // The name's entry is there: the file itself or a link to it. Leaves
    // the file closed when the name changed between the look and the
    // open, for another attempt.
    void OpenFound(const struct stat& entry) {
        file_.through_link = S_ISLNK(entry.st_mode);
        if (file_.through_link && loaded_ != nullptr && !loaded_->through_link) Raise(75, where_);
        struct stat target = entry;
        int create = 0;
        if (file_.through_link) {
            KnowDirectory();
            if (!LinkMayBeFollowed(entry, file_.dir_st)) Raise(75, where_);
            if (::fstatat(file_.dir_fd.get(), Name(), &target, 0) != 0) {
                // A link to nothing: a save creates the file it names.
                if (errno != ENOENT || !Writing()) Fail(errno);
                target.st_mode = S_IFREG;
                create = O_CREAT;
            }
        }
        // A directory, a FIFO, a socket or a device is refused before it is
        // opened: opening some of them waits, or does something of its own.
        if (!S_ISREG(target.st_mode)) Raise(75, where_);
        if (create == 0) CheckLoaded(target);
        const int flags = (Writing() ? O_RDWR : O_RDONLY) | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                          (file_.through_link ? 0 : O_NOFOLLOW);
        file_.fd.reset(::openat(file_.dir_fd.get(), Name(), flags, 0666));
        if (!file_.fd.is_open()) {
            if ((errno == ENOENT && create == 0) || (errno == ELOOP && !file_.through_link)) return;
            Fail(errno);
        }
        if (::fstat(file_.fd.get(), &file_.st) != 0) Fail(errno);
        if (!S_ISREG(file_.st.st_mode)) Raise(75, where_);
        if (create == 0) CheckLoaded(file_.st);
        if (file_.through_link) {
            // The link followed must be the one the rule allowed.
            struct stat again {};
            if (::fstatat(file_.dir_fd.get(), Name(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                again.st_dev != entry.st_dev || again.st_ino != entry.st_ino) {
                file_.fd.reset();
            }
        }
    }

    Platform& machine_;
    const std::string& path_;
    FileAccess access_;
    NamedFile& file_;
    const Where& where_;
    const FileIdentity* loaded_;
    bool dir_known_ = false;
};

}  // namespace

void OpenNamedFile(Platform& machine, const std::string& path, FileAccess access, NamedFile& file, const Where& where,
                   const FileIdentity* loaded) {
    Opening(machine, path, access, file, where, loaded).Run();
}

}  // namespace vx
