#include "file/kept_copy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "file/file_access.h"
#include "file/file_attributes.h"
#include "file/file_io.h"
#include "file/new_file.h"
#include "file/path_walk.h"

namespace vx {

namespace {

// How many numbered names are tried in one directory.
constexpr int kNumberedNames = 100;
// How many names a private directory is tried under.
constexpr int kPrivateNameAttempts = 100;
// The longest name where the system cannot tell.
constexpr std::size_t kUsualLongestName = 255;
constexpr const char* kPrivatePrefix = "valdrix-";

// How a file system that keeps no modes of its own files refuses one.
bool KeepsNoModes(int e) { return e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP || e == EPERM; }

// Whether the copy open on `fd` grants, as it shows now, no more than
// `limits` allow: owned by its maker (who may read it) or by the file's
// owner, no other bit the file lacks, and the group's bits only where it
// has the file's group.
bool GrantsNoMore(FileCalls& calls, int fd, const CopyLimits& limits) {
    struct stat st {};
    if (calls.Stat(fd, &st) != 0) return false;
    const bool makers = st.st_uid == calls.EffectiveUser();
    if (!makers && st.st_uid != limits.owner) return false;
    const mode_t mode = st.st_mode & 07777;
    if ((mode & ~limits.mode & ~static_cast<mode_t>(makers ? S_IRUSR : 0)) != 0) return false;
    return (mode & 070) == 0 || (limits.group != static_cast<gid_t>(-1) && st.st_gid == limits.group);
}

// The permissions of a copy beside the file: the file's mode without
// execute and special bits, narrowed by the umask, and readable by its
// owner; the group's bits only where the copy could be given the file's
// group; the file's access list, whose mask the group's bits then narrow.
// A file system that keeps no modes refuses the change (FAT through FUSE,
// where the mount shows every file with one owner, group and mode) or
// takes it and shows another (NTFS through FUSE): the copy stays only
// where what it shows grants no more than the file does, which the same
// mount shows alike.
int GivePermissionsBeside(FileCalls& calls, int fd, const CopyLimits& limits) {
    mode_t mode = ((limits.mode & 0666) | S_IRUSR) & ~calls.CreationMask();
    if (limits.group != static_cast<gid_t>(-1)) {
        [[maybe_unused]] const int grouped = calls.ChangeOwner(fd, static_cast<uid_t>(-1), limits.group);
    }
    struct stat st {};
    if (calls.Stat(fd, &st) != 0) return errno;
    if (limits.group == static_cast<gid_t>(-1) || st.st_gid != limits.group) mode &= ~static_cast<mode_t>(070);
    if (!GiveAccessAcl(calls, fd, limits.acl)) return errno != 0 ? errno : EPERM;
    const int e = calls.ChangeMode(fd, mode) == 0 ? 0 : errno;
    if (e != 0 && !KeepsNoModes(e)) return e;
    if (!GrantsNoMore(calls, fd, limits)) return e != 0 ? e : EPERM;
    return 0;
}

// The user's alone, whatever the directory would have it inherit.
int GivePermissionsOwnerOnly(FileCalls& calls, int fd) {
    if (!GiveAccessAcl(calls, fd, "")) return errno != 0 ? errno : EPERM;
    if (calls.ChangeMode(fd, 0600) != 0) return errno;
    return 0;
}

// Fills a new file with the copy's bytes; returns 0 or the errno value.
using Filling = std::function<int(int fd)>;

enum class Rights { TheFiles, TheUsersAlone };

std::size_t LongestNameIn(FileCalls& calls, int dir_fd) {
    const long longest = calls.LongestName(dir_fd);
    return longest > 0 ? static_cast<std::size_t>(longest) : kUsualLongestName;
}

// Writes the copy in `dir_fd`, under the first free numbered name.
int KeepIn(FileCalls& calls, int dir_fd, Rights rights, const CopyLimits& limits, const Filling& fill,
           const std::string& for_name, KeptCopy& copy) {
    const std::size_t longest = LongestNameIn(calls, dir_fd);
    for (const bool unnamed_allowed : {true, false}) {
        NewFile made(calls, dir_fd, CopyName(for_name, 0, longest), unnamed_allowed);
        if (!made.is_open()) return errno;
        if (const int e = fill(made.fd())) return e;
        if (const int e = SyncFile(calls, made.fd())) return e;
        if (const int e = rights == Rights::TheFiles ? GivePermissionsBeside(calls, made.fd(), limits)
                                                     : GivePermissionsOwnerOnly(calls, made.fd())) {
            return e;
        }
        int e = EEXIST;
        int n = 0;
        for (; n < kNumberedNames && e == EEXIST; ++n) e = made.Name(CopyName(for_name, n, longest));
        // An unnamed file that cannot be given a name here (no /proc to
        // name it through): made again with a hidden name.
        if (e != 0 && made.unnamed() && e != EEXIST && e != ENOSPC && e != EDQUOT) continue;
        if (e != 0) return e;
        copy.name = CopyName(for_name, n - 1, longest);
        copy.durable = SyncDirectory(calls, dir_fd, made.fd());
        return 0;
    }
    return EOPNOTSUPP;
}

// At most `most` bytes of `source_fd` into `fd`; `copied` says how many,
// `whole` whether the source held no more.
int CopyFile(FileCalls& calls, int source_fd, int fd, off_t most, off_t& copied, bool& whole) {
    std::string chunk(std::size_t{1} << 16, '\0');
    copied = 0;
    whole = true;
    for (off_t at = 0;;) {
        const std::size_t room = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(chunk.size()), most - at));
        // One byte past the bound, to tell whether there is more.
        const ssize_t n = calls.ReadAt(source_fd, chunk.data(), room == 0 ? 1 : room, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (room == 0) {
            whole = false;
            return 0;
        }
        if (const int e = WriteAllAt(calls, fd, std::string_view(chunk.data(), static_cast<std::size_t>(n)), at, nullptr)) {
            return e;
        }
        at += n;
        copied = at;
    }
}

// A place that could not be had at all (closed to the user, missing, not
// a directory, a link refused, no free name), as against one that failed
// the copy (a full disk, an I/O error).
bool ClosedPlace(int e) {
    return e == EACCES || e == EPERM || e == EROFS || e == ENOENT || e == ENOTDIR || e == ELOOP || e == EEXIST ||
           e == ENAMETOOLONG;
}

// The places tried, and what each failed with.
struct Tried {
    const char* words;
    int error;
};

std::string PlacesWords(const std::vector<Tried>& tried) {
    std::vector<const char*> words;
    for (const Tried& t : tried) {
        if (words.empty() || words.back() != t.words) words.push_back(t.words);
    }
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text + " cannot be written";
}

int ReportedError(const std::vector<Tried>& tried) {
    for (const Tried& t : tried) {
        if (!ClosedPlace(t.error)) return t.error;
    }
    return tried.empty() ? ENOENT : tried.front().error;
}

// A path as a directory's, without the slashes at its end ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Below(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string PrivateName(FileCalls& calls, int attempt) {
    unsigned char random[6] = {};
    if (!calls.Random(random, sizeof random)) {
        std::uint64_t value = reinterpret_cast<std::uintptr_t>(&calls) * 2654435761u + static_cast<unsigned>(attempt);
        for (unsigned char& r : random) {
            r = static_cast<unsigned char>(value >> 16);
            value = value * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string name = kPrivatePrefix;
    for (const unsigned char r : random) name += "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
    return name;
}

// Makes a directory of the user's own in `parent_fd` and holds it: made by
// this call (mkdir makes nothing that is there already), then opened
// without following a link and looked at: a directory, the user's, that
// no one else may enter or write. Returns 0 or the errno value; on a
// failure nothing made is left.
int MakePrivateDirectory(FileCalls& calls, int parent_fd, UniqueFd& dir, std::string& name) {
    for (int attempt = 0; attempt < kPrivateNameAttempts; ++attempt) {
        name = PrivateName(calls, attempt);
        if (calls.MakeDirectory(parent_fd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        dir.reset(calls.OpenStep(parent_fd, name.c_str()));
        if (!dir.is_open()) return errno;
        struct stat st {};
        if (calls.Stat(dir.get(), &st) != 0) {
            const int e = errno;
            dir.reset();
            return e;
        }
        const uid_t me = calls.EffectiveUser();
        if (S_ISDIR(st.st_mode) && st.st_uid == me && (st.st_mode & 077) == 0) return 0;
        // Something else under its name already (another user's, where
        // others may rename): not the user's to remove.
        const bool own = S_ISDIR(st.st_mode) && st.st_uid == me;
        dir.reset();
        if (own) calls.UnlinkAt(parent_fd, name.c_str(), AT_REMOVEDIR);
        return EACCES;
    }
    return EEXIST;
}

// The temporary directories, in order, each once.
std::vector<std::string> TemporaryDirectories() {
    std::vector<std::string> places;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/') {
        places.push_back(WithoutTrailingSlashes(tmpdir));
    }
    for (const char* fixed : {"/var/tmp", "/tmp"}) {
        if (std::find(places.begin(), places.end(), fixed) == places.end()) places.emplace_back(fixed);
    }
    return places;
}

KeptCopy Keep(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, const Filling& bytes) {
    KeptCopy copy;
    std::vector<Tried> tried;
    if (place.dir_fd >= 0) {
        const int e = KeepIn(calls, place.dir_fd, Rights::TheFiles, limits, bytes, place.name, copy);
        if (e == 0) {
            copy.dir_fd = place.dir_fd;
            copy.sync_fd = place.file_fd;
            copy.shown = place.shown_dir.empty() ? copy.name : place.shown_dir + copy.name;
            return copy;
        }
        tried.push_back({"the directory", e});
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        std::string in_home = home;
        if (in_home.back() != '/') in_home += '/';
        WalkedName walked = WalkDirectory(calls, in_home);
        if (!walked.refused_link.empty()) copy.refused_links.push_back(walked.refused_link);
        int e = walked.error;
        if (e == 0) e = KeepIn(calls, walked.dir.get(), Rights::TheUsersAlone, limits, bytes, place.name, copy);
        if (e == 0) {
            copy.own_dir = std::move(walked.dir);
            copy.dir_fd = copy.own_dir.get();
            copy.shown = in_home + copy.name;
            return copy;
        }
        tried.push_back({"$HOME", e});
    } else {
        tried.push_back({"$HOME", ENOENT});
    }
    std::vector<struct stat> seen;
    for (const std::string& temporary : TemporaryDirectories()) {
        WalkedName walked = WalkDirectory(calls, temporary);
        if (!walked.refused_link.empty()) copy.refused_links.push_back(walked.refused_link);
        int e = walked.error;
        if (e == 0) {
            // A place met under another name already ($TMPDIR=/var/tmp/).
            bool again = false;
            for (const struct stat& st : seen) again = again || (st.st_dev == walked.dir_st.st_dev && st.st_ino == walked.dir_st.st_ino);
            if (again) continue;
            seen.push_back(walked.dir_st);
        }
        UniqueFd dir;
        std::string made;
        if (e == 0) e = MakePrivateDirectory(calls, walked.dir.get(), dir, made);
        if (e == 0) {
            e = KeepIn(calls, dir.get(), Rights::TheUsersAlone, limits, bytes, place.name, copy);
            if (e != 0) calls.UnlinkAt(walked.dir.get(), made.c_str(), AT_REMOVEDIR);
        }
        if (e == 0) {
            // The directory's own name on disk too, before the copy counts.
            copy.durable = SyncDirectory(calls, walked.dir.get(), -1) && copy.durable;
            copy.own_dir = std::move(dir);
            copy.dir_fd = copy.own_dir.get();
            copy.made_in = std::move(walked.dir);
            copy.made_name = made;
            copy.shown = Below(Below(temporary, made), copy.name);
            return copy;
        }
        tried.push_back({"the temporary directories", e});
    }
    copy.error = ReportedError(tried);
    copy.why = "no place for a safety copy: " + PlacesWords(tried);
    return copy;
}

}  // namespace

CopyLimits CopyLimitsOf(FileCalls& calls, int fd, const struct stat& st) {
    CopyLimits limits{st.st_gid, static_cast<mode_t>(st.st_mode & 07777), "", st.st_uid};
    bool present = false;
    // An access list that cannot be read: the copy keeps to the owner.
    if (!ReadAttribute(calls, fd, kAccessAclAttribute, limits.acl, present)) {
        limits.mode &= 0700;
        limits.acl.clear();
    }
    return limits;
}

CopyLimits OwnerOnlyLimits() { return CopyLimits{}; }

std::string CopyName(const std::string& name, int n, std::size_t longest) {
    std::string tail = ".save";
    if (n > 0) tail += "." + std::to_string(n);
    if (name.size() + tail.size() <= longest) return name + tail;
    std::size_t keep = longest > tail.size() ? longest - tail.size() : 0;
    keep = std::min(keep, name.size());
    // Never cut inside a character of several bytes.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + tail;
}

KeptCopy KeepCopy(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, std::string_view bytes) {
    KeptCopy copy = Keep(calls, place, limits, [&](int fd) { return WriteAllAt(calls, fd, bytes, 0, nullptr); });
    copy.copied = static_cast<off_t>(bytes.size());
    return copy;
}

KeptCopy KeepCopyOf(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, int source_fd, off_t most) {
    off_t copied = 0;
    bool whole = true;
    KeptCopy copy = Keep(calls, place, limits, [&](int fd) { return CopyFile(calls, source_fd, fd, most, copied, whole); });
    copy.copied = copied;
    copy.whole = whole;
    return copy;
}

void RaiseNoPlaceForCopy(const KeptCopy& copy, const std::string& path, const Where& where) {
    Raise(FileErrorFor(copy.error, FileAccess::Write, path), copy.why, where);
}

void TellRefusedLinks(const KeptCopy& copy, std::vector<std::string>& notices) {
    for (const std::string& link : copy.refused_links) {
        const std::string line = RefusedLinkNotice(link);
        // Once is enough: every copy of a run walks the same places.
        if (std::find(notices.begin(), notices.end(), line) == notices.end()) notices.push_back(line);
    }
}

void RemoveCopy(FileCalls& calls, KeptCopy& copy) {
    if (copy.error != 0 || copy.dir_fd < 0 || copy.name.empty()) return;
    if (calls.UnlinkAt(copy.dir_fd, copy.name.c_str(), 0) == 0) {
        [[maybe_unused]] const bool synced = SyncDirectory(calls, copy.dir_fd, copy.sync_fd);
    }
    copy.name.clear();
    if (copy.made_in.is_open() && !copy.made_name.empty()) {
        if (calls.UnlinkAt(copy.made_in.get(), copy.made_name.c_str(), AT_REMOVEDIR) == 0) {
            [[maybe_unused]] const bool synced = SyncDirectory(calls, copy.made_in.get(), -1);
        }
        copy.made_name.clear();
    }
}

}  // namespace vx
