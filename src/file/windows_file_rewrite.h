// New content for the definition file on Windows, keeping what the file
// is. A new file is written in the file's own directory (the one held
// open), created with the file's owner and DACL and flushed, and put in the
// old one's place with ReplaceFileW, which keeps the file's attributes, its
// access control list and its streams, while the file's path still leads
// to that directory; else (or where ReplaceFileW fails) it is renamed over
// the old one within that directory, where the system follows it (see
// NamesFollowTheDirectory), but only when the new file has all the old one
// had (owner, DACL, no other streams, no extended attributes, nothing
// compressed or encrypted). Where the name is a link, the file has
// more than one name, the file may not be removed, or neither road can be
// taken, the file loaded is opened again in its directory, by its identity,
// and rewritten in place, after a whole copy of the new content has been
// kept and flushed (see windows_kept_copy.h): the new length is reserved
// before a byte changes, on a failure the old bytes are put back, and the
// copy goes once the file is flushed. A file at the name that is not the
// one loaded is never written in place: the save is refused instead
// ("Path/File access error").
#pragma once

#include <string>
#include <string_view>

#include "base/error_report.h"
#include "file/windows_file_access.h"
#include "pc/platform.h"

namespace vx {

enum class WindowsRewrite { NewFile, Replaced, InPlace };

struct WindowsRewritten {
    WindowsRewrite road = WindowsRewrite::InPlace;
    // The file at the name now, the one this save wrote; zero when that
    // cannot be told.
    WindowsFileIdentity file;
};

// Puts `bytes` in place of the content of `file` (opened for writing;
// `path` is its name). Looks on `machine` for an end from outside between
// its steps; a failure or an end leaves the file as it was and nothing new
// in the directory, but for a file too large for its old bytes to be held
// whose rewrite failed: its copy stays, and `kept` says where.
WindowsRewritten RewriteWindowsFile(Platform& machine, WindowsFileCalls& calls, WindowsNamedFile& file,
                                    std::string_view bytes, const std::string& path, std::string& kept,
                                    const Where& where);

// The largest file whose old bytes a rewrite in place holds, to put back.
constexpr long long kWindowsOldBytesHeld = 64ll << 20;

}  // namespace vx
