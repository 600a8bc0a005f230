#include "file/new_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

namespace vx {

namespace {

constexpr int kNameAttempts = 100;
// The longest name a directory entry may have on the usual file systems.
constexpr std::size_t kLongestName = 255;
constexpr const char* kHiddenMark = ".valdrix-";

}  // namespace

NewFile::NewFile(FileCalls& calls, int dir_fd, const std::string& for_name, bool unnamed_allowed)
    : calls_(calls), dir_fd_(dir_fd), for_name_(for_name) {
    if (unnamed_allowed) {
        fd_.reset(calls_.OpenUnnamed(dir_fd_));
        if (fd_.is_open()) {
            unnamed_ = true;
            return;
        }
        if (errno != EOPNOTSUPP) return;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = HiddenName(attempt);
        fd_.reset(calls_.OpenAt(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
        if (fd_.is_open()) {
            hidden_ = std::move(name);
            return;
        }
        if (errno != EEXIST) return;
    }
}

NewFile::~NewFile() {
    if (!hidden_.empty()) calls_.UnlinkAt(dir_fd_, hidden_.c_str(), 0);
}

std::string NewFile::HiddenName(int attempt) const {
    unsigned char random[6] = {};
    if (!calls_.Random(random, sizeof random)) {
        // No randomness to be had: where this guard lies, and the attempt.
        std::uint64_t value = reinterpret_cast<std::uintptr_t>(this) * 2654435761u + static_cast<unsigned>(attempt);
        for (unsigned char& r : random) {
            r = static_cast<unsigned char>(value >> 16);
            value = value * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string suffix = kHiddenMark;
    for (const unsigned char r : random) suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
    const std::size_t room = kLongestName - 1 - suffix.size();
    return "." + for_name_.substr(0, room) + suffix;
}

int NewFile::NameHidden() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = HiddenName(attempt);
        if (calls_.LinkUnnamed(fd_.get(), dir_fd_, name.c_str()) == 0) {
            hidden_ = std::move(name);
            unnamed_ = false;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int NewFile::Name(const std::string& name) {
    if (unnamed_) {
        if (calls_.LinkUnnamed(fd_.get(), dir_fd_, name.c_str()) != 0) return errno;
        unnamed_ = false;
        return 0;
    }
    if (calls_.RenameAt(dir_fd_, hidden_.c_str(), dir_fd_, name.c_str(), true) == 0) {
        hidden_.clear();
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second link,
    // which is refused where the name is taken, and the hidden one goes.
    if (calls_.LinkAt(dir_fd_, hidden_.c_str(), dir_fd_, name.c_str()) != 0) return errno;
    calls_.UnlinkAt(dir_fd_, hidden_.c_str(), 0);
    hidden_.clear();
    return 0;
}

int NewFile::Replace(const std::string& name) {
    if (unnamed_) {
        if (const int e = NameHidden()) return e;
    }
    if (calls_.RenameAt(dir_fd_, hidden_.c_str(), dir_fd_, name.c_str(), false) != 0) return errno;
    hidden_.clear();
    return 0;
}

}  // namespace vx
