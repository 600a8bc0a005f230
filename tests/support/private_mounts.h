// Test support: mounts of a case's own (a tmpfs, a bind mount, a FUSE
// volume), seen by no other process and gone with the one that made them.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <string>

namespace vx::test {

// Gives the calling process a mount namespace of its own, whose mounts
// reach no other; must be called by the superuser, in a child. Why it
// could not be done, or "".
inline std::string PrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace can be made here";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts cannot be made private here";
    return "";
}

}  // namespace vx::test
