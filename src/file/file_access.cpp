#include "file/file_access.h"

#include <fcntl.h>

#include <cerrno>

#include "file/path_walk.h"

namespace vx {

namespace {

// How many times the name may change under an open before it is given up.
constexpr int kOpenAttempts = 8;

}  // namespace

ErrorNumber FileErrorFor(int errno_value, FileAccess access, const std::string& path) {
    (void)path;
    switch (errno_value) {
    case ENOENT:
        return access == FileAccess::Read ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound;
    case ENOTDIR:
        return ErrorNumber::PathNotFound;
    case EISDIR:
    case EACCES:
    case EPERM:
        return ErrorNumber::PathFileAccessError;
    case EROFS:
    case EWOULDBLOCK:
    case ETXTBSY:
        return ErrorNumber::PermissionDenied;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
    case EINVAL:  // a file system with naming rules of its own refusing a character
        return ErrorNumber::BadFileName;
    case EMFILE:
    case ENFILE:
    case EMLINK:
        return ErrorNumber::TooManyFiles;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return ErrorNumber::DiskFull;
    case EIO:
        return ErrorNumber::DeviceIoError;
    case ENXIO:
    case ENODEV:
        return ErrorNumber::DeviceUnavailable;
    case ENOMEDIUM:
        return ErrorNumber::DiskNotReady;
    default:
        return access == FileAccess::Read ? ErrorNumber::FileNotFound : ErrorNumber::DeviceIoError;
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

FileIdentity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_uid, false, {}}; }

FileIdentity IdentityOf(FileCalls& calls, int fd, const struct stat& st) {
    FileIdentity identity = IdentityOf(st);
    identity.born_known = calls.BirthTime(fd, &identity.born) == 0;
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.device != b.device || a.inode != b.inode) return false;
    return !a.born_known || !b.born_known || (a.born.tv_sec == b.born.tv_sec && a.born.tv_nsec == b.born.tv_nsec);
}

namespace {

bool LeadsTo(const WalkedName& now, const HeldName& held) {
    return now.error == 0 && now.name == held.name && SameFile(held.directory, now.dir_st) &&
           now.through_link == held.through_link;
}

}  // namespace

bool StillLeadsTo(FileCalls& calls, const std::string& path, const HeldName& held) {
    return LeadsTo(WalkName(calls, path), held);
}

namespace {

// One open by name: the walk (or the directory held since the load), then
// the name's entry there, which leads to nothing (a new file) or to the
// file itself.
class Opening {
public:
    Opening(Platform& machine, FileCalls& calls, const std::string& path, FileAccess access, NamedFile& file,
            std::vector<std::string>& notices, const Where& where, const HeldName* loaded)
        : machine_(machine), calls_(calls), path_(path), access_(access), file_(file), notices_(notices),
          where_(where), loaded_(loaded) {}

    void Run() {
        for (int attempt = 0; attempt < kOpenAttempts && !file_.fd.is_open(); ++attempt) {
            machine_.CheckOutsideEnd();
            struct stat entry {};
            bool exists = false;
            if (loaded_ != nullptr) {
                exists = LookInHeldDirectory(entry);
            } else {
                exists = Walk(entry);
            }
            machine_.CheckOutsideEnd();
            if (!exists) {
                if (!Writing()) Fail(ENOENT);
                // A link to nothing is never followed into making a file.
                if (file_.through_link) Raise(ErrorNumber::PathFileAccessError, where_);
                CreateNew();
            } else {
                OpenFound(entry);
            }
        }
        if (!file_.fd.is_open()) Raise(ErrorNumber::PathFileAccessError, where_);
        // The open could not wait; reading and writing the file may.
        calls_.Unblock(file_.fd.get());
    }

private:
    bool Writing() const { return access_ == FileAccess::Write; }
    const char* Name() const { return file_.name.c_str(); }
    [[noreturn]] void Fail(int errno_value) const { RaiseFileError(errno_value, access_, path_, where_); }

    // A walk that failed; a link it refused is named for standard error.
    [[noreturn]] void WalkFailed(const WalkedName& walked) {
        if (!walked.refused_link.empty()) notices_.push_back(RefusedLinkNotice(walked.refused_link));
        Raise(ErrorNumber::PathFileAccessError, where_);
    }

    // The name walked from the start; whether something has it.
    bool Walk(struct stat& entry) {
        WalkedName walked = WalkName(calls_, path_);
        if (!walked.refused_link.empty()) WalkFailed(walked);
        if (walked.error != 0) {
            // A directory on the way that is missing, or not a directory.
            if (walked.in_directory && (walked.error == ENOENT || walked.error == ENOTDIR)) {
                Raise(ErrorNumber::PathNotFound, where_);
            }
            Fail(walked.error);
        }
        file_.own_dir = std::move(walked.dir);
        file_.dir_fd = file_.own_dir.get();
        file_.dir_st = walked.dir_st;
        file_.dir_path = std::move(walked.dir_path);
        file_.name = std::move(walked.name);
        file_.through_link = walked.through_link;
        entry = walked.entry;
        return walked.exists;
    }

    // The directory held since the load: the name must still lead to it,
    // and to the same name in it. Whether something has that name now.
    bool LookInHeldDirectory(struct stat& entry) {
        const WalkedName now = WalkName(calls_, path_);
        if (!now.refused_link.empty()) WalkFailed(now);
        if (!LeadsTo(now, *loaded_)) Raise(ErrorNumber::PathFileAccessError, where_);
        file_.dir_fd = loaded_->dir.get();
        if (calls_.Stat(file_.dir_fd, &file_.dir_st) != 0) Fail(errno);
        file_.name = loaded_->name;
        file_.through_link = loaded_->through_link;
        if (calls_.StatAt(file_.dir_fd, Name(), &entry, AT_SYMLINK_NOFOLLOW) == 0) return true;
        if (errno != ENOENT) Fail(errno);
        return false;
    }

    // The file found must be the one last read, or one of the same owner.
    void CheckLoaded(const struct stat& found) const {
        if (loaded_ != nullptr && !SameFile(loaded_->file, found) && found.st_uid != loaded_->file.owner) {
            Raise(ErrorNumber::PathFileAccessError, where_);
        }
    }

    // The file opened, after a load: the one loaded (its inode number, and
    // its birth time where the file system keeps one), or one its owner put
    // in its place.
    void CheckOpenedIsLoaded() {
        if (loaded_ == nullptr) return;
        if (SameFile(loaded_->file, IdentityOf(calls_, file_.fd.get(), file_.st))) return;
        if (file_.st.st_uid != loaded_->file.owner) Raise(ErrorNumber::PathFileAccessError, where_);
        file_.replaced = true;
    }

    // Nothing of that name: a new file, made here and nowhere else (a link
    // planted meanwhile is not followed). Leaves the file closed when the
    // name was taken meanwhile, for another attempt.
    void CreateNew() {
        file_.fd.reset(calls_.OpenAt(file_.dir_fd, Name(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        if (!file_.fd.is_open()) {
            if (errno == EEXIST) return;
            Fail(errno);
        }
        file_.created = true;
        if (calls_.Stat(file_.fd.get(), &file_.st) != 0) Fail(errno);
    }

    // The name's entry is there, in the directory, not a link (a walk
    // follows links; in the held directory the file was never one). Leaves
    // the file closed when the name changed between the look and the open,
    // for another attempt.
    void OpenFound(const struct stat& entry) {
        // A directory, a FIFO, a socket, a device or a link put there
        // since the load is refused before it is opened: opening some of
        // them waits, or does something of its own.
        if (!S_ISREG(entry.st_mode)) Raise(ErrorNumber::PathFileAccessError, where_);
        CheckLoaded(entry);
        const int flags = (Writing() ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        file_.fd.reset(calls_.OpenAt(file_.dir_fd, Name(), flags, 0));
        if (!file_.fd.is_open()) {
            if (errno == ENOENT || errno == ELOOP) return;
            Fail(errno);
        }
        if (calls_.Stat(file_.fd.get(), &file_.st) != 0) Fail(errno);
        // The file opened must be the one looked at.
        if (file_.st.st_dev != entry.st_dev || file_.st.st_ino != entry.st_ino) {
            file_.fd.reset();
            return;
        }
        CheckOpenedIsLoaded();
    }

    Platform& machine_;
    FileCalls& calls_;
    const std::string& path_;
    FileAccess access_;
    NamedFile& file_;
    std::vector<std::string>& notices_;
    const Where& where_;
    const HeldName* loaded_;
};

}  // namespace

void OpenNamedFile(Platform& machine, FileCalls& calls, const std::string& path, FileAccess access, NamedFile& file,
                   std::vector<std::string>& notices, const Where& where, const HeldName* loaded) {
    Opening(machine, calls, path, access, file, notices, where, loaded).Run();
}

}  // namespace vx
