// The extended attributes of a file, its access control list among them
// (the attribute system.posix_acl_access, present only when the list says
// more than the mode does).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "file/file_calls.h"

namespace vx {

constexpr const char* kAccessAclAttribute = "system.posix_acl_access";
constexpr const char* kDefaultAclAttribute = "system.posix_acl_default";

// Names and values, in the order the file system lists them.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Reads every extended attribute of `fd`; a file system without them has
// none. False when they cannot be read.
bool ReadAttributes(FileCalls& calls, int fd, Attributes& attributes);

// The value of one attribute, or nothing (and true) when the file has none
// of that name. False when it cannot be read.
bool ReadAttribute(FileCalls& calls, int fd, const char* name, std::string& value, bool& present);

// The same names with the same values, whatever the order.
bool SameAttributes(Attributes a, Attributes b);

// Gives `fd` exactly the attributes `wanted`: each is set, and every other
// one the file has (an access list inherited from its directory's default
// list, say) is removed. False when any of it cannot be done.
bool GiveAttributes(FileCalls& calls, int fd, const Attributes& wanted);

// Whether every extended attribute a file of the file system of `new_fd`
// may carry can be seen by this process. The kernel lists the trusted.*
// attributes only to a process that may set them, so the new file `new_fd`
// (a file no one else can open) is given one and it is taken off again:
// where that is refused, a file there may carry attributes this process
// cannot see, unless its file system is one known to keep none (see
// FileCalls::KeepsNoHiddenAttributes); where the file system refuses the
// attribute itself, it has none to hide. False too when the probe's
// attribute cannot be taken off.
bool SeesEveryAttribute(FileCalls& calls, int new_fd);

// Gives `fd` the access list `acl` (the attribute's value), or none when
// `acl` is empty; nothing else about the file changes. False when it
// cannot be done.
bool GiveAccessAcl(FileCalls& calls, int fd, const std::string& acl);

}  // namespace vx
