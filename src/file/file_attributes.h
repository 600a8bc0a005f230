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

// Gives `fd` the access list `acl` (the attribute's value), or none when
// `acl` is empty; nothing else about the file changes. False when it
// cannot be done.
bool GiveAccessAcl(FileCalls& calls, int fd, const std::string& acl);

}  // namespace vx
