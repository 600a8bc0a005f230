#include "terminal/terminfo_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vx {

namespace {

bool OwnedWell(const struct stat& st, uid_t user) { return st.st_uid == user || st.st_uid == 0; }

bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// The real path of `path` when no one but `user` and root can change what
// it holds: the directory or file itself, and every directory above it.
std::optional<std::string> TrustedPath(const std::string& path, uid_t user) {
    if (path.empty()) return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    const std::string real(resolved);
    // The place itself: no one else may add, remove or change an entry.
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) return std::nullopt;
    if (!OwnedWell(st, user) || WritableByOthers(st)) return std::nullopt;
    // Every directory above it: no one else may put another in its place.
    std::string above = real;
    while (above.size() > 1) {
        const std::size_t slash = above.find_last_of('/');
        above.resize(slash == 0 ? 1 : slash);
        if (::lstat(above.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedWell(st, user)) return std::nullopt;
        if (WritableByOthers(st) && (st.st_mode & S_ISVTX) == 0) return std::nullopt;
    }
    return real;
}

}  // namespace

std::vector<std::string> EntryPathsIn(const std::string& place, std::string_view terminal_name) {
    // The library reads no entry by a name that is a path, nor by none.
    if (terminal_name.empty() || terminal_name == "." || terminal_name == ".." ||
        terminal_name.find('/') != std::string_view::npos) {
        return {};
    }
    char code[3];
    std::snprintf(code, sizeof code, "%02x", static_cast<unsigned char>(terminal_name[0]));
    const std::string by_character = place + "/" + terminal_name[0];
    const std::string by_code = place + "/" + code;
    const std::string name(terminal_name);
    return {by_character, by_character + "/" + name, by_code, by_code + "/" + name};
}

std::optional<std::string> TrustedTerminfoPlace(const std::string& place, uid_t user, std::string_view terminal_name) {
    std::optional<std::string> real = TrustedPath(place, user);
    if (!real || terminal_name.empty()) return real;
    // Down to the entry: its subdirectory and the entry itself, where they
    // are. Where one is not, only those who may change the place could
    // make it.
    for (const std::string& path : EntryPathsIn(*real, terminal_name)) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;
            return std::nullopt;
        }
        if (!TrustedPath(path, user)) return std::nullopt;
    }
    return real;
}

TerminfoLookup NarrowTerminfoLookup(const char* terminfo, const char* terminfo_dirs, const char* home, uid_t user,
                                    std::string_view terminal_name) {
    TerminfoLookup lookup;
    auto take = [&](const std::string& place) -> std::optional<std::string> {
        std::optional<std::string> real = TrustedTerminfoPlace(place, user, terminal_name);
        if (!real) lookup.left_out.push_back(place);
        return real;
    };
    if (terminfo != nullptr && *terminfo != '\0') lookup.terminfo = take(terminfo);

    std::vector<std::string> dirs;
    if (home != nullptr && *home != '\0') {
        const std::string own = std::string(home) + "/.terminfo";
        struct stat st {};
        // A home without a .terminfo has nothing to leave out.
        if (::lstat(own.c_str(), &st) == 0) {
            if (std::optional<std::string> real = take(own)) dirs.push_back(*real);
        }
    }
    if (terminfo_dirs != nullptr) {
        const std::string list(terminfo_dirs);
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = list.find(':', start);
            const std::string part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (part.empty()) {
                // An empty entry stands for the system's database.
                dirs.emplace_back();
            } else if (std::optional<std::string> real = take(part)) {
                dirs.push_back(*real);
            }
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    if (!dirs.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            if (i > 0) joined.push_back(':');
            joined += dirs[i];
        }
        lookup.terminfo_dirs = joined;
    }
    return lookup;
}

TrustedTerminfoEnvironment::TrustedTerminfoEnvironment(std::string_view terminal_name) {
    for (const char* name : {"TERMINFO", "TERMINFO_DIRS", "HOME"}) saved_.push_back({name, Variable(name)});
    const TerminfoLookup lookup = NarrowTerminfoLookup(std::getenv("TERMINFO"), std::getenv("TERMINFO_DIRS"),
                                                       std::getenv("HOME"), ::geteuid(), terminal_name);
    left_out_ = lookup.left_out;
    SetVariable("TERMINFO", lookup.terminfo);
    SetVariable("TERMINFO_DIRS", lookup.terminfo_dirs);
    SetVariable("HOME", std::nullopt);
}

TrustedTerminfoEnvironment::~TrustedTerminfoEnvironment() {
    for (const Saved& s : saved_) SetVariable(s.name, s.value);
}

}  // namespace vx
