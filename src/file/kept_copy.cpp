#include "file/kept_copy.h"

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "file/file_attributes.h"
#include "file/file_io.h"
#include "file/new_file.h"
#include "file/path_walk.h"

namespace vx {

namespace {

// How many numbered names are tried in one directory.
constexpr int kNumberedNames = 100;

// The permissions of a copy beside the file: the file's mode without
// execute and special bits, narrowed by the umask; the group's bits only
// where the copy could be given the file's group; the file's access list,
// whose mask the group's bits then narrow.
int GivePermissionsBeside(FileCalls& calls, int fd, const CopyLimits& limits) {
    mode_t mode = limits.mode & 0666 & ~calls.CreationMask();
    [[maybe_unused]] const int grouped = calls.ChangeOwner(fd, static_cast<uid_t>(-1), limits.group);
    struct stat st {};
    if (calls.Stat(fd, &st) != 0) return errno;
    if (st.st_gid != limits.group) mode &= ~static_cast<mode_t>(070);
    if (!GiveAccessAcl(calls, fd, limits.acl)) return errno != 0 ? errno : EPERM;
    if (calls.ChangeMode(fd, mode) != 0) return errno;
    return 0;
}

// The user's alone, whatever the directory would have it inherit.
int GivePermissionsInHome(FileCalls& calls, int fd) {
    if (!GiveAccessAcl(calls, fd, "")) return errno != 0 ? errno : EPERM;
    if (calls.ChangeMode(fd, 0600) != 0) return errno;
    return 0;
}

std::string NumberedName(const std::string& base, int n) {
    return n == 0 ? base : base + "." + std::to_string(n);
}

// Writes the copy in `dir_fd`, under the first free numbered name.
// Fills a new file with the copy's bytes; returns 0 or the errno value.
using Filling = std::function<int(int fd)>;

int KeepIn(FileCalls& calls, int dir_fd, bool in_home, const CopyLimits& limits, const Filling& fill,
           const std::string& base, KeptCopy& copy) {
    for (const bool unnamed_allowed : {true, false}) {
        NewFile made(calls, dir_fd, base, unnamed_allowed);
        if (!made.is_open()) return errno;
        if (const int e = fill(made.fd())) return e;
        if (const int e = SyncFile(calls, made.fd())) return e;
        if (const int e = in_home ? GivePermissionsInHome(calls, made.fd()) : GivePermissionsBeside(calls, made.fd(), limits)) {
            return e;
        }
        int e = EEXIST;
        int n = 0;
        for (; n < kNumberedNames && e == EEXIST; ++n) e = made.Name(NumberedName(base, n));
        // An unnamed file that cannot be given a name here (no /proc to
        // name it through): made again with a hidden name.
        if (e != 0 && made.unnamed() && e != EEXIST && e != ENOSPC && e != EDQUOT) continue;
        if (e != 0) return e;
        copy.name = NumberedName(base, n - 1);
        copy.durable = SyncDirectory(calls, dir_fd, made.fd());
        return 0;
    }
    return EOPNOTSUPP;
}

// The bytes of `source_fd` into `fd`.
int CopyFile(FileCalls& calls, int source_fd, int fd) {
    std::string chunk(std::size_t{1} << 16, '\0');
    for (off_t at = 0;;) {
        const ssize_t n = calls.ReadAt(source_fd, chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const int e = WriteAllAt(calls, fd, std::string_view(chunk.data(), static_cast<std::size_t>(n)), at, nullptr)) {
            return e;
        }
        at += n;
    }
}

KeptCopy Keep(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, const Filling& bytes) {
    KeptCopy copy;
    const std::string base = place.name + ".save";
    if (place.dir_fd >= 0) {
        copy.error = KeepIn(calls, place.dir_fd, false, limits, bytes, base, copy);
        if (copy.error == 0) {
            copy.dir_fd = place.dir_fd;
            copy.shown = place.shown_dir.empty() ? copy.name : place.shown_dir + copy.name;
            return copy;
        }
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        if (copy.error == 0) copy.error = ENOENT;
        return copy;
    }
    std::string in_home = home;
    if (in_home.back() != '/') in_home += '/';
    WalkedName walked = WalkDirectory(calls, in_home);
    if (walked.error != 0) {
        copy.error = walked.error;
        return copy;
    }
    copy.error = KeepIn(calls, walked.dir.get(), true, limits, bytes, base, copy);
    if (copy.error != 0) return copy;
    copy.own_dir = std::move(walked.dir);
    copy.dir_fd = copy.own_dir.get();
    copy.shown = in_home + copy.name;
    return copy;
}

}  // namespace

KeptCopy KeepCopy(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, std::string_view bytes) {
    return Keep(calls, place, limits, [&](int fd) { return WriteAllAt(calls, fd, bytes, 0, nullptr); });
}

KeptCopy KeepCopyOf(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, int source_fd) {
    return Keep(calls, place, limits, [&](int fd) { return CopyFile(calls, source_fd, fd); });
}

void RemoveCopy(FileCalls& calls, KeptCopy& copy) {
    if (copy.error != 0 || copy.dir_fd < 0 || copy.name.empty()) return;
    calls.UnlinkAt(copy.dir_fd, copy.name.c_str(), 0);
    copy.name.clear();
}

}  // namespace vx
