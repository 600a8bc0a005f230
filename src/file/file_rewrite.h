// New content for a file opened by name, keeping what the file is: the same
// file, with its owner, group, mode, access list, other links and extended
// attributes.
//
// A new file is made beside the old one and renamed over it only where
// that changes nothing else about it: the name is not a link, the file has
// one link and is not a mount of its own, the directory may be written,
// the user can see every extended attribute the file may carry (the
// kernel hides trusted.* ones from all but the superuser), and the new
// file takes the old one's owner, group, extended attributes (the access
// list among them; one inherited from the directory is removed) and mode
// while it has no name, so that no one can open it before it is what the
// old file was. It gets its name only once its bytes are synced: the old
// file stays whole until the new one is on disk, even across a power cut.
// Everywhere else the file is rewritten in place, after a whole copy of
// the new content has been kept and synced (see kept_copy.h): the new
// length is reserved before a byte changes, on a failure the old bytes are
// put back, and the copy goes once the file is synced, its going synced
// with its directory. So a crash at any moment leaves the old file, the
// new one, or the old file or a torn one beside a whole copy of the new.
//
// A file that is not the one loaded (`replaced`: its owner put another in
// its place) is never rewritten in place, where a second link to some
// other file would take the bytes: it is replaced by a new file, or the
// save is refused ("Path/File access error").
//
// Before either road, while the save holds the file's lock, files that
// killed runs left under the hidden names of new files for it (and for its
// copy) are removed (see new_file.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error_report.h"
#include "file/file_access.h"
#include "file/file_calls.h"
#include "file/kept_copy.h"
#include "pc/platform.h"

namespace vx {

enum class Rewrite { NewFile, Renamed, InPlace };

struct RewriteOutcome {
    Rewrite road = Rewrite::NewFile;
    // Everything written is on disk: the file, and its name where the
    // directory changed.
    bool durable = true;
};

// Puts `bytes` in place of the content of `file` (opened for writing;
// `path` is its name, for naming failures; `place` is where the copy of a
// rewrite in place may go beside it). A read-only file is refused
// ("Path/File access error"); a lock another program holds does not keep
// the save out. Looks on `machine` for an end from outside between
// its steps; a failure or an end leaves the file as it was and nothing new
// in the directory, but for a file too large for its old bytes to be held
// whose rewrite failed: its copy stays, and `kept` says where. Lines for
// standard error (links refused on the way to a place for the copy) go to
// `notices`. On the rename road, `file` is the new file afterwards (its
// descriptor and status).
RewriteOutcome RewriteFile(Platform& machine, FileCalls& calls, NamedFile& file, std::string_view bytes,
                           const std::string& path, const CopyPlace& place, std::string& kept,
                           std::vector<std::string>& notices, const Where& where);

// Whether the file's directory, links and mount let a new file be put in
// its place, as far as can be seen before trying.
bool RenameRoadOpen(FileCalls& calls, const NamedFile& file);

// The largest file whose old bytes a rewrite in place holds, to put back.
constexpr off_t kOldBytesHeld = off_t{64} << 20;

}  // namespace vx
