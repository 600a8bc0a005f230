// The system's file calls with a record of those that change something,
// in order, each named by what it acts on ("write unnamed", "sync menu.def",
// "rename hidden menu.def"), and a way to make one of them fail. A test may
// answer calls as another file system would on top of it (the names and the
// record are open to a class derived from it).
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "file/posix_file_calls.h"

namespace vx::test {

class RecordingFileCalls : public PosixFileCalls {
public:
    std::vector<std::string> record;
    // A call, as recorded, that fails with `error`: the first `times` times
    // it is made (every time when negative).
    struct Fault {
        std::string call;
        int error = EIO;
        int times = -1;
    };
    std::vector<Fault> faults;

    int OpenStep(int dir_fd, const char* name) override {
        const int fd = PosixFileCalls::OpenStep(dir_fd, name);
        if (fd >= 0) tags_[fd] = "step";
        return fd;
    }
    int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
        const int fd = PosixFileCalls::OpenAt(dir_fd, name, flags, mode);
        if (fd >= 0) tags_[fd] = std::string(name) == "." ? "dir" : Shown(name);
        if (fd >= 0 && Note("open " + tags_[fd])) return Failed(fd);
        return fd;
    }
    int OpenUnnamed(int dir_fd, mode_t mode) override {
        const int fd = PosixFileCalls::OpenUnnamed(dir_fd, mode);
        if (fd >= 0) tags_[fd] = "unnamed";
        if (fd >= 0 && Note("open unnamed")) return Failed(fd);
        return fd;
    }
    int LinkUnnamed(int fd, int dir_fd, const char* name) override {
        if (Note("link " + Tag(fd) + " " + Shown(name))) return Fail();
        return PosixFileCalls::LinkUnnamed(fd, dir_fd, name);
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
        if (Note("read " + Tag(fd))) return Fail();
        return PosixFileCalls::Read(fd, buffer, size);
    }
    ssize_t WriteAt(int fd, const void* bytes, std::size_t size, off_t offset) override {
        if (Note("write " + Tag(fd))) return Fail();
        return PosixFileCalls::WriteAt(fd, bytes, size, offset);
    }
    int Sync(int fd) override {
        if (Note("sync " + Tag(fd))) return Fail();
        return PosixFileCalls::Sync(fd);
    }
    int SyncFileSystem(int fd) override {
        if (Note("syncfs " + Tag(fd))) return Fail();
        return PosixFileCalls::SyncFileSystem(fd);
    }
    int Truncate(int fd, off_t size) override {
        if (Note("truncate " + Tag(fd))) return Fail();
        return PosixFileCalls::Truncate(fd, size);
    }
    int Allocate(int fd, off_t size) override {
        if (Note("allocate " + Tag(fd))) return Fail();
        return PosixFileCalls::Allocate(fd, size);
    }
    int RenameAt(int from_dir, const char* from, int to_dir, const char* to, bool no_replace) override {
        if (Note("rename " + Shown(from) + " " + Shown(to))) return Fail();
        return PosixFileCalls::RenameAt(from_dir, from, to_dir, to, no_replace);
    }
    int LinkAt(int from_dir, const char* from, int to_dir, const char* to) override {
        if (Note("link " + Shown(from) + " " + Shown(to))) return Fail();
        return PosixFileCalls::LinkAt(from_dir, from, to_dir, to);
    }
    int UnlinkAt(int dir_fd, const char* name, int flags) override {
        if (Note("unlink " + Shown(name))) return Fail();
        return PosixFileCalls::UnlinkAt(dir_fd, name, flags);
    }
    int MakeDirectory(int dir_fd, const char* name, mode_t mode) override {
        if (Note("mkdir " + Shown(name))) return Fail();
        return PosixFileCalls::MakeDirectory(dir_fd, name, mode);
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        if (Note("chown " + Tag(fd))) return Fail();
        return PosixFileCalls::ChangeOwner(fd, owner, group);
    }
    int ChangeMode(int fd, mode_t mode) override {
        if (Note("chmod " + Tag(fd))) return Fail();
        return PosixFileCalls::ChangeMode(fd, mode);
    }
    int SetAttribute(int fd, const char* name, const void* value, std::size_t size) override {
        if (Note("setxattr " + Tag(fd) + " " + name)) return Fail();
        return PosixFileCalls::SetAttribute(fd, name, value, size);
    }
    int RemoveAttribute(int fd, const char* name) override {
        if (Note("removexattr " + Tag(fd) + " " + name)) return Fail();
        return PosixFileCalls::RemoveAttribute(fd, name);
    }

    // Whether `expected` occurs in the record in this order (other calls
    // may come between).
    bool Made(const std::vector<std::string>& expected) const {
        auto at = record.begin();
        for (const std::string& call : expected) {
            at = std::find(at, record.end(), call);
            if (at == record.end()) return false;
            ++at;
        }
        return true;
    }
    bool Has(const std::string& call) const { return std::find(record.begin(), record.end(), call) != record.end(); }
    std::string Shown() const {
        std::string text;
        for (const std::string& call : record) text += call + "\n";
        return text;
    }

protected:
    // Hidden names of files being made show as "hidden", a private
    // directory made for a copy as "private".
    static std::string Shown(const char* name) {
        const std::string n = name;
        if (n.rfind("valdrix-", 0) == 0) return "private";
        return n.size() > 1 && n[0] == '.' && n.find(".valdrix-") != std::string::npos ? "hidden" : n;
    }
    std::string Tag(int fd) const {
        const auto it = tags_.find(fd);
        return it == tags_.end() ? "?" : it->second;
    }
    // Records `call`; whether it is one to fail.
    bool Note(const std::string& call) {
        record.push_back(call);
        for (Fault& fault : faults) {
            if (fault.call != call || fault.times == 0) continue;
            if (fault.times > 0) --fault.times;
            error_ = fault.error;
            return true;
        }
        return false;
    }
    int Fail() const {
        errno = error_;
        return -1;
    }
    int Failed(int fd) {
        ::close(fd);
        tags_.erase(fd);
        return Fail();
    }

private:

    std::map<int, std::string> tags_;
    int error_ = 0;
};

}  // namespace vx::test
