#include "file/file_rewrite.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>

#include "file/file_attributes.h"
#include "file/file_io.h"
#include "file/new_file.h"
#include "file/temporary_file.h"

namespace vx {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// Reads the first `size` bytes of the file (fewer if it is shorter).
int ReadPrefix(Platform& machine, FileCalls& calls, int fd, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        machine.CheckOutsideEnd();
        const ssize_t n = calls.ReadAt(fd, bytes.data() + got, std::min(size - got, kChunk), static_cast<off_t>(got));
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

// Reserves room for `new_size` bytes before any byte changes. Where the
// file system cannot reserve, its free space must hold the growth. Returns
// 0 or the errno value.
int Reserve(Platform& machine, FileCalls& calls, int fd, off_t old_size, off_t new_size) {
    if (new_size == 0) return 0;
    while (calls.Allocate(fd, new_size) != 0) {
        if (errno == EINTR) {
            machine.CheckOutsideEnd();
            continue;
        }
        if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        if (new_size <= old_size) return 0;
        struct statvfs fs {};
        // A file system that gives no figures (f_blocks 0) is not judged.
        if (calls.FileSystemStat(fd, &fs) != 0 || fs.f_blocks == 0) return 0;
        const unsigned long long blocks = calls.EffectiveUser() == 0 ? fs.f_bfree : fs.f_bavail;
        const unsigned long long growth = static_cast<unsigned long long>(new_size - old_size);
        return blocks * fs.f_frsize < growth ? ENOSPC : 0;
    }
    return 0;
}

// The file's old bytes (those the new content covers, when the file is too
// large to hold whole), put back when the rewrite does not complete.
class OldContent {
public:
    OldContent(FileCalls& calls, int fd, std::string bytes, off_t size)
        : calls_(calls), fd_(fd), bytes_(std::move(bytes)), size_(size) {}
    OldContent(const OldContent&) = delete;
    OldContent& operator=(const OldContent&) = delete;
    ~OldContent() {
        if (kept_) return;
        if (touched_) WriteAllAt(calls_, fd_, bytes_, 0, nullptr);
        [[maybe_unused]] const int cut = calls_.Truncate(fd_, size_);
        SyncFile(calls_, fd_);
    }
    void Touch() { touched_ = true; }
    void Drop() { kept_ = true; }
    // Whether putting back restores the file whole.
    bool Whole() const { return static_cast<off_t>(bytes_.size()) == size_; }

private:
    FileCalls& calls_;
    int fd_;
    std::string bytes_;
    off_t size_;
    bool touched_ = false;
    bool kept_ = false;
};

void RewriteInPlace(Platform& machine, FileCalls& calls, NamedFile& file, std::string_view bytes,
                    const std::string& path, const CopyPlace& place, std::string& kept,
                    std::vector<std::string>& notices, const Where& where) {
    const auto raise = [&](int e) { RaiseFileError(e, FileAccess::Write, path, where); };
    const int fd = file.fd.get();
    // A write past the file-size limit would fail where the old bytes
    // could not be put back either.
    if (bytes.size() > calls.FileSizeLimit()) Raise(ErrorNumber::DiskFull, where);
    struct stat now {};
    if (calls.Stat(fd, &now) != 0) raise(errno);
    const off_t new_size = static_cast<off_t>(bytes.size());
    // The present bytes, to put back: of a file too large to hold, only
    // those the new content covers; the rest is cut only after every write
    // has succeeded.
    const off_t held = now.st_size <= kOldBytesHeld ? now.st_size : std::min(now.st_size, new_size);
    std::string old;
    if (const int e = ReadPrefix(machine, calls, fd, static_cast<std::size_t>(held), old)) raise(e);
    machine.CheckOutsideEnd();
    // The whole new content, synced with its name, before a byte of the
    // file changes.
    // What the file grants as it is now, for its copy.
    KeptCopy copy = KeepCopy(calls, place, CopyLimitsOf(calls, fd, now), bytes);
    TellRefusedLinks(copy, notices);
    if (copy.error != 0) RaiseNoPlaceForCopy(copy, path, where);
    struct CopyGuard {
        FileCalls& calls;
        KeptCopy& copy;
        bool keep = false;
        ~CopyGuard() {
            if (!keep) RemoveCopy(calls, copy);
        }
    } copy_guard{calls, copy};
    OldContent guard(calls, fd, std::move(old), now.st_size);
    if (const int e = Reserve(machine, calls, fd, now.st_size, new_size)) raise(e);
    guard.Touch();
    // A file whose old bytes cannot all be put back keeps its copy if the
    // rewrite fails from here on.
    if (!guard.Whole()) {
        copy_guard.keep = true;
        kept = copy.shown;
    }
    if (const int e = WriteAllAt(calls, fd, bytes, 0, &machine)) raise(e);
    machine.CheckOutsideEnd();
    // Cut what lies past the new content. Some file systems (FAT through
    // FUSE) refuse even a cut to the length the file has: that is no fault.
    if (calls.Truncate(fd, new_size) != 0) {
        const int e = errno;
        struct stat written {};
        if (e != EPERM || calls.Stat(fd, &written) != 0 || written.st_size != new_size) raise(e);
    }
    if (const int e = SyncFile(calls, fd)) raise(e);
    guard.Drop();
    copy_guard.keep = false;
    kept.clear();
    // The copy goes, and its going is made durable with its directory (see
    // RemoveCopy): a crash soon after leaves no stale whole copy for the
    // next save to number past.
    RemoveCopy(calls, copy);
}

}  // namespace

bool RenameRoadOpen(FileCalls& calls, const NamedFile& file) {
    if (file.through_link || file.st.st_nlink != 1 || calls.MountedApart(file.fd.get(), file.dir_fd)) return false;
    if (calls.AccessDirectory(file.dir_fd, W_OK | X_OK) != 0) return false;
    // In a sticky directory only the file's owner or the directory's may
    // replace it.
    const uid_t me = calls.EffectiveUser();
    return !(file.dir_st.st_mode & S_ISVTX) || me == 0 || file.st.st_uid == me || file.dir_st.st_uid == me;
}

namespace {

// Whether the new file `made` is what the old one is: owner, group, mode,
// extended attributes and access list.
bool SameAsOld(FileCalls& calls, int made_fd, const struct stat& old, const Attributes& old_attributes) {
    struct stat made {};
    Attributes attributes;
    return calls.Stat(made_fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777) && ReadAttributes(calls, made_fd, attributes) &&
           SameAttributes(attributes, old_attributes);
}

// Failures of a write that the rewrite in place may still get past: it
// needs no room beyond what the file has.
bool RoomFailure(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

enum class Renaming { Done, NotClean };

// Writes a new file beside the old one and renames it over; `file` is then
// the new file. NotClean, with nothing changed and nothing left, when the
// new file cannot be what the old one is (an attribute the user cannot see
// among them), or the rename cannot be made: the file is then rewritten in
// place. A failure to write or sync the new file other than for room is
// raised: the disk that failed it would fail the rewrite in place too.
Renaming ReplaceByRename(Platform& machine, FileCalls& calls, NamedFile& file, std::string_view bytes,
                         const std::string& path, bool& durable, const Where& where) {
    const int dir_fd = file.dir_fd;
    Attributes old_attributes;
    if (!ReadAttributes(calls, file.fd.get(), old_attributes)) return Renaming::NotClean;
    // Made as the owner's alone (and empty) until it is given the old
    // file's owner and group.
    NewFile made(calls, dir_fd, file.name, true, file.st.st_mode & 0600);
    if (!made.is_open()) return Renaming::NotClean;
    // A file its owner put in place of the one loaded took that one's
    // attributes away with it, seen or not; the one loaded keeps those
    // the user cannot see only in place.
    if (!file.replaced && !SeesEveryAttribute(calls, made.fd())) return Renaming::NotClean;
    // Owner and group first (a change of owner drops set-user-ID bits),
    // then the attributes and access list, then the mode (which sets the
    // list's mask to the old one's).
    [[maybe_unused]] const int owned = calls.ChangeOwner(made.fd(), file.st.st_uid, file.st.st_gid);
    if (!GiveAttributes(calls, made.fd(), old_attributes)) return Renaming::NotClean;
    [[maybe_unused]] const int moded = calls.ChangeMode(made.fd(), file.st.st_mode & 07777);
    if (!SameAsOld(calls, made.fd(), file.st, old_attributes)) return Renaming::NotClean;
    // Room for the whole new file first: some file systems fail the write
    // on a full volume with another error than ENOSPC (fusefat: EPERM).
    if (RoomFailure(Reserve(machine, calls, made.fd(), 0, static_cast<off_t>(bytes.size())))) {
        return Renaming::NotClean;
    }
    if (const int e = WriteAllAt(calls, made.fd(), bytes, 0, &machine)) {
        if (RoomFailure(e)) return Renaming::NotClean;
        RaiseFileError(e, FileAccess::Write, path, where);
    }
    if (const int e = SyncFile(calls, made.fd())) RaiseFileError(e, FileAccess::Write, path, where);
    machine.CheckOutsideEnd();
    // EBUSY (a mount point), EXDEV, EPERM (a sticky directory) and the like:
    // the rename cannot be done after all.
    if (made.Replace(file.name) != 0) return Renaming::NotClean;
    durable = SyncDirectory(calls, dir_fd, made.fd());
    file.fd = made.TakeNamed();
    if (calls.Stat(file.fd.get(), &file.st) != 0) file.st = {};
    return Renaming::Done;
}

bool WriteNewFile(Platform& machine, FileCalls& calls, NamedFile& file, std::string_view bytes,
                  const std::string& path, const Where& where) {
    // The file made by the open, removed again if the write fails.
    TemporaryFile made(calls, file.dir_fd, file.name);
    if (const int e = WriteAllAt(calls, file.fd.get(), bytes, 0, &machine)) {
        RaiseFileError(e, FileAccess::Write, path, where);
    }
    if (const int e = SyncFile(calls, file.fd.get())) RaiseFileError(e, FileAccess::Write, path, where);
    made.Keep();
    return SyncDirectory(calls, file.dir_fd, file.fd.get());
}

}  // namespace

RewriteOutcome RewriteFile(Platform& machine, FileCalls& calls, NamedFile& file, std::string_view bytes,
                           const std::string& path, const CopyPlace& place, std::string& kept,
                    std::vector<std::string>& notices, const Where& where) {
    RewriteOutcome outcome;
    if (file.created) {
        outcome.durable = WriteNewFile(machine, calls, file, bytes, path, where);
        return outcome;
    }
    // A read-only file stays refused, even for the superuser.
    if ((file.st.st_mode & 0222) == 0) Raise(ErrorNumber::PathFileAccessError, where);
    // Programs that lock the file see it locked while it is written; a
    // lock held by another (anyone who may read the file can take one)
    // does not keep the save out.
    const bool locked = calls.Lock(file.fd.get(), LOCK_EX | LOCK_NB) == 0;
    // What runs killed while they made a file for this one left beside it
    // (the lock says no other run is saving the file now).
    if (locked) {
        RemoveLeftNewFiles(calls, file.dir_fd, {file.name, place.name + ".save"}, calls.EffectiveUser(),
                           file.st.st_uid);
    }
    if (RenameRoadOpen(calls, file) &&
        ReplaceByRename(machine, calls, file, bytes, path, outcome.durable, where) == Renaming::Done) {
        outcome.road = Rewrite::Renamed;
        return outcome;
    }
    // A file that is not the one loaded is never written in place.
    if (file.replaced) Raise(ErrorNumber::PathFileAccessError, where);
    outcome.road = Rewrite::InPlace;
    RewriteInPlace(machine, calls, file, bytes, path, place, kept, notices, where);
    return outcome;
}

}  // namespace vx
