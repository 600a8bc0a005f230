// The files of a save's fault case, laid out by the superuser for the user
// the run becomes (owners, groups and modes as the case gives them; without
// the superuser every file is the user's own), a full disk, and what is
// read back of a file and a directory after the run. The set-up runs in a
// child: a step that cannot be done is thrown, and the child hands it back
// as its findings.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "support/child_run.h"
#include "support/session.h"

namespace vx::test {

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// What the menu holds before the save.
inline const std::string kOldFile = DefinitionFileOf("Old Title");

inline void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("cannot " + what);
}

// A file made by the superuser for the user to find.
inline void Made(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
    WriteBytes(path, bytes);
    if (RunningAsRoot()) Check(::chown(path.c_str(), uid, gid) == 0, "give away " + path);
    Check(::chmod(path.c_str(), mode) == 0, "set the mode of " + path);
}

inline void MadeDirectory(const std::string& path, uid_t uid, mode_t mode, gid_t gid = kNoGroup) {
    std::filesystem::create_directories(path);
    if (RunningAsRoot()) Check(::chown(path.c_str(), uid, gid) == 0, "give away " + path);
    Check(::chmod(path.c_str(), mode) == 0, "set the mode of " + path);
}

// A link owned by `uid`.
inline void MadeLink(const std::string& target, const std::string& link, uid_t uid) {
    std::filesystem::create_symlink(target, link);
    if (RunningAsRoot()) Check(::lchown(link.c_str(), uid, kNoGroup) == 0, "give away " + link);
}

// The user's own menu.def in the user's own directory `dir`; its path.
inline std::string MadeOwnFile(const std::string& dir) {
    MadeDirectory(dir, kNobody, 0755);
    Made(dir + "/menu.def", kOldFile, kNobody, kNoGroup, 0644);
    return dir + "/menu.def";
}

// A small tmpfs mounted at `dir`, in the caller's mount namespace; why
// none can be, or "".
inline std::string SmallFileSystemAt(const std::string& dir) {
    std::filesystem::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return "no tmpfs can be mounted here";
    return "";
}

// Fills the file system of `dir` up to the last page.
inline void FillUp(const std::string& dir) {
    const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// The user's own menu.def alone on the full file system at `full`, a
// small one (SmallFileSystemAt); its path.
inline std::string MadeOwnFileOnAFullDisk(const std::string& full) {
    const std::string path = MadeOwnFile(full);
    FillUp(full);
    return path;
}

struct FileFacts {
    bool exists = false;
    bool regular = false;
    std::string bytes;  // regular files only
    mode_t type = 0, mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    std::string acl;  // the access list's value, empty when there is none
    // Every extended attribute, as the superuser sees them (trusted.* too):
    // "name=value;" in the order listed.
    std::string attributes;
};

inline std::string AclOf(const std::string& path) {
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

inline std::string AttributesOf(const std::string& path) {
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    std::string text;
    for (ssize_t at = 0; at < size;) {
        const std::string name(names + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        char value[4096];
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
        text += name + "=" + (got > 0 ? std::string(value, static_cast<std::size_t>(got)) : std::string()) + ";";
    }
    return text;
}

// What lies at `path`, links followed; nothing there: exists is false.
inline FileFacts FactsOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    FileFacts f{true,       S_ISREG(st.st_mode), "",           st.st_mode & S_IFMT, st.st_mode & 07777, st.st_uid,
                st.st_gid,  st.st_nlink,         st.st_ino,    AclOf(path),         AttributesOf(path)};
    if (f.regular) f.bytes = ReadBytes(path);
    return f;
}

// A directory's names as a message shows them.
inline std::string Shown(const std::set<std::string>& names) {
    std::string text = "{";
    for (const std::string& n : names) text += " " + n;
    return text + " }";
}

}  // namespace vx::test
