#include "control/kept_edits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "control/definition_file.h"
#include "control/file_access.h"
#include "control/temporary_file.h"
#include "control/unique_fd.h"

namespace vx {

namespace {

// How many numbered names are tried in one directory.
constexpr int kNumberedNames = 100;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The mode of the new file: the definition file's, without execute and
// special bits, narrowed by the umask; the group's bits only where the
// file could be given the definition file's group.
mode_t ModeFor(const LastLoad& last_load, int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = last_load.mode & 0666 & ~mask;
    [[maybe_unused]] const int grouped = ::fchown(fd, static_cast<uid_t>(-1), last_load.group);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_gid != last_load.group) mode &= ~static_cast<mode_t>(070);
    return mode;
}

// Writes `bytes` to `base`, `base`.1, ... in the directory of `path`;
// returns the name written beside `path`, or an empty string.
std::string KeepIn(const LastLoad& last_load, const std::string& path, const std::string& base,
                   std::string_view bytes) {
    const UniqueFd dir_fd = OpenDirectoryOf(path);
    if (!dir_fd.is_open()) return {};
    for (int n = 0; n < kNumberedNames; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        // Created here or not at all: a name that exists, a link planted
        // there included, is never written through.
        UniqueFd fd(::openat(dir_fd.get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        if (!fd.is_open() && errno == EEXIST) continue;
        if (!fd.is_open()) break;
        // Removed again unless every step of the writing succeeds.
        TemporaryFile made(dir_fd.get(), name, std::move(fd));
        bool written = WriteAll(made.fd(), bytes) && (::fsync(made.fd()) == 0 || errno == EINVAL);
        written = written && ::fchmod(made.fd(), ModeFor(last_load, made.fd())) == 0;
        written = made.Close() && written;
        if (!written) break;
        made.Keep();
        const std::string dir = DirectoryOf(path);
        return path.find('/') == std::string::npos ? name : (dir == "/" ? "/" : dir + "/") + name;
    }
    return {};
}

}  // namespace

bool HasUnsavedEdits(const DefinitionFile& file) {
    const SlotTable& slots = file.slots;
    if (!file.last_load.done) return false;
    if (slots.menu_title != file.last_load.menu_title) return true;
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        if (slots.definition[k] != slots.definition_backup[k] || slots.command[k] != slots.command_backup[k]) {
            return true;
        }
    }
    return false;
}

std::string KeepUnsavedEdits(const DefinitionFile& file) {
    if (!HasUnsavedEdits(file) || file.path.empty()) return {};
    const std::string bytes = DefinitionBytes(file.slots);
    const std::string base = LastComponentOf(file.path) + ".save";
    std::string kept = KeepIn(file.last_load, file.path, base, bytes);
    if (!kept.empty()) return kept;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    std::string in_home = home;
    if (in_home.back() != '/') in_home += '/';
    return KeepIn(file.last_load, in_home + base, base, bytes);
}

std::string KeptEditsNotice(const std::string& kept_in) {
    return "valdrix: the edits not saved are kept in " + kept_in;
}

}  // namespace vx
