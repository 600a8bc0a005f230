#include "file/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace vx {

namespace {

constexpr int kNameAttempts = 100;
// The longest name a directory entry may have on the usual file systems.
constexpr std::size_t kLongestName = 255;
constexpr const char* kHiddenMark = ".valdrix-";
constexpr std::size_t kHiddenMarkSize = 9;
// The random part of a hidden name: this many of these characters.
constexpr std::size_t kRandomPart = 6;
constexpr const char* kRandomCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

// How a file system that makes no hard links refuses one.
bool NoLinks(int e) { return e == EPERM || e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP; }

// The part of `for_name` a hidden name keeps: what fits beside the dot in
// front and the mark and random part behind.
std::string HiddenStem(const std::string& for_name) {
    return for_name.substr(0, kLongestName - 1 - kHiddenMarkSize - kRandomPart);
}

}  // namespace

NewFile::NewFile(FileCalls& calls, int dir_fd, const std::string& for_name, bool unnamed_allowed, mode_t mode)
    : calls_(calls), dir_fd_(dir_fd), for_name_(for_name) {
    // Locked while it is made, so that a save removing what killed runs
    // left can tell it from those (see RemoveLeftNewFiles).
    if (unnamed_allowed) {
        fd_.reset(calls_.OpenUnnamed(dir_fd_, mode));
        if (fd_.is_open()) {
            unnamed_ = true;
            [[maybe_unused]] const int locked = calls_.Lock(fd_.get(), LOCK_EX | LOCK_NB);
            return;
        }
        if (errno != EOPNOTSUPP) return;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = HiddenName(attempt);
        fd_.reset(
            calls_.OpenAt(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (fd_.is_open()) {
            [[maybe_unused]] const int locked = calls_.Lock(fd_.get(), LOCK_EX | LOCK_NB);
            // Taken for a leftover and removed before it was locked: made
            // again under another name.
            struct stat st {};
            if (calls_.Stat(fd_.get(), &st) == 0 && st.st_nlink == 0) continue;
            hidden_ = std::move(name);
            return;
        }
        if (errno != EEXIST) return;
    }
    fd_.reset();
    errno = EEXIST;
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
    static_assert(sizeof random == kRandomPart);
    std::string name = "." + HiddenStem(for_name_) + kHiddenMark;
    for (const unsigned char r : random) name += kRandomCharacters[r % 36];
    return name;
}

UniqueFd NewFile::TakeNamed() {
    hidden_.clear();
    [[maybe_unused]] const int unlocked = calls_.Lock(fd_.get(), LOCK_UN);
    return std::move(fd_);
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
    if (calls_.LinkAt(dir_fd_, hidden_.c_str(), dir_fd_, name.c_str()) == 0) {
        calls_.UnlinkAt(dir_fd_, hidden_.c_str(), 0);
        hidden_.clear();
        return 0;
    }
    if (!NoLinks(errno)) return errno;
    return NameOverClaim(name);
}

int NewFile::NameOverClaim(const std::string& name) {
    // Neither (FAT through FUSE): the name is claimed with an empty file
    // made by this call, which is refused where the name is taken, and the
    // file renamed over its own claim. Nothing is replaced but the claim,
    // unless something put there meanwhile by a rename that chose to
    // replace what it found. A crash between the two steps leaves the empty
    // claim under the name (and the hidden file, which a later save
    // removes): clutter, never a loss.
    {
        const UniqueFd claim(calls_.OpenAt(dir_fd_, name.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!claim.is_open()) return errno;
    }
    if (calls_.RenameAt(dir_fd_, hidden_.c_str(), dir_fd_, name.c_str(), false) != 0) {
        const int e = errno;
        calls_.UnlinkAt(dir_fd_, name.c_str(), 0);
        return e;
    }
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

bool IsHiddenNameFor(const std::string& name, const std::string& for_name) {
    const std::string start = "." + HiddenStem(for_name) + kHiddenMark;
    if (name.size() != start.size() + kRandomPart || name.compare(0, start.size(), start) != 0) return false;
    return name.find_first_not_of(kRandomCharacters, start.size()) == std::string::npos;
}

void RemoveLeftNewFiles(FileCalls& calls, int dir_fd, const std::vector<std::string>& for_names, uid_t owner,
                        uid_t other_owner) {
    std::vector<std::string> names;
    // A directory that cannot be read keeps what it has.
    if (calls.ReadDirectory(dir_fd, names) != 0) return;
    for (const std::string& name : names) {
        if (std::none_of(for_names.begin(), for_names.end(),
                         [&](const std::string& for_name) { return IsHiddenNameFor(name, for_name); })) {
            continue;
        }
        struct stat st {};
        if (calls.StatAt(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_uid != owner && st.st_uid != other_owner)) continue;
        // One that another run is making now is locked by it; one that
        // cannot be opened to be looked at stays too.
        const UniqueFd left(calls.OpenAt(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        struct stat opened {};
        if (!left.is_open() || calls.Stat(left.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino || calls.Lock(left.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        calls.UnlinkAt(dir_fd, name.c_str(), 0);
    }
}

}  // namespace vx
