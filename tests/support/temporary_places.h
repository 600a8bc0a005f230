// The system's temporary directories, /var/tmp and /tmp, made read-only
// for one child process, in a mount namespace of its own: a copy that no
// other place takes has nowhere to go there, and a test leaves nothing in
// them. The scratch directories named stay writable (each becomes a mount
// of its own before the places above it are made read-only).
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/private_mounts.h"

namespace vx::test {

// Must be called by the superuser, in the child; returns why it could not
// be done, or "".
inline std::string MakeTemporaryPlacesReadOnly(const std::vector<std::string>& kept_writable) {
    if (std::string why = PrivateMounts(); !why.empty()) return why;
    for (const std::string& dir : kept_writable) {
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return "no bind mount can be made here";
        }
    }
    for (const char* place : {"/var/tmp", "/tmp"}) {
        struct stat st {};
        if (::lstat(place, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (::mount(place, place, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
            ::mount(nullptr, place, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("cannot make ") + place + " read-only here";
        }
    }
    return "";
}

}  // namespace vx::test
