// New content for the definition file on Windows, keeping what the file
// is. A new file is written in the same directory, flushed to disk, and put
// in the old one's place with ReplaceFileW, which keeps the file's
// attributes, its access control list and its streams (or, where that
// fails, moved over it with MoveFileExW, replacing and written through).
// Where the name is a link, the file has more than one name, or replacing
// is impossible (a directory that may not be written, a file held open
// without delete sharing), the file is rewritten in place, after a whole
// copy of the new content has been kept and flushed (see
// windows_kept_copy.h): the new length is reserved before a byte changes,
// on a failure the old bytes are put back, and the copy goes once the file
// is flushed.
#pragma once

#include <string>
#include <string_view>

#include "base/error_report.h"
#include "file/windows_file_access.h"
#include "pc/platform.h"

namespace vx {

enum class WindowsRewrite { NewFile, Replaced, InPlace };

// Puts `bytes` in place of the content of `file` (opened for writing;
// `path` is its name). Looks on `machine` for an end from outside between
// its steps; a failure or an end leaves the file as it was and nothing new
// in the directory, but for a file too large for its old bytes to be held
// whose rewrite failed: its copy stays, and `kept` says where.
WindowsRewrite RewriteWindowsFile(Platform& machine, WindowsNamedFile& file, std::string_view bytes,
                                  const std::string& path, std::string& kept, const Where& where);

// The largest file whose old bytes a rewrite in place holds, to put back.
constexpr long long kWindowsOldBytesHeld = 64ll << 20;

}  // namespace vx
