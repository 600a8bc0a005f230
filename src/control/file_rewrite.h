// New content for a file opened by name, keeping what the file is: the same
// file, with its owner, group, mode, other links and extended attributes.
//
// A new file is written beside the old one and renamed over it only where
// that changes nothing else about it: the name is not a link, the file has
// one link and is not a mount of its own, the directory may be written, and
// the new file takes the old one's owner, group, mode and extended
// attributes. That road keeps the old file whole until the new one is on
// disk, even across a power cut. Everywhere else the file is rewritten in
// place: its present bytes are kept aside, the new length reserved before a
// byte changes, and on any failure the old bytes are put back.
#pragma once

#include <string>
#include <string_view>

#include "control/error_report.h"
#include "control/file_access.h"
#include "platform/platform.h"

namespace vx {

enum class Rewrite { NewFile, Renamed, InPlace };

// Puts `bytes` in place of the content of `file` (opened for writing;
// `path` is its name, for naming failures). A read-only file is refused
// ("Path/File access error"), one another program holds locked is
// "Permission denied". Returns the road taken. Looks on `machine` for an
// end from outside between its steps; a failure or an end leaves the file
// as it was and nothing new in the directory.
Rewrite RewriteFile(Platform& machine, NamedFile& file, std::string_view bytes, const std::string& path,
                    const Where& where);

}  // namespace vx
