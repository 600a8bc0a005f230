// A copy of some bytes kept in a new file of its own: the edits that could
// not be saved, the new content while the file is rewritten in place, what
// another program saved to the file since it was loaded, or what a file
// held before /NEW wrote the template over it. It goes to the first of
// these places that takes it:
//   1. beside the file: NAME.save (NAME.save.1, NAME.save.2 ... when that
//      name is taken);
//   2. $HOME/NAME.save, numbered the same way;
//   3. a private directory made for it, valdrix-XXXXXX (mode 0700, made by
//      this run and looked at once made: a directory of the user's own that
//      no one else may enter), under $TMPDIR, /var/tmp or /tmp, in that
//      order.
// Every copy goes to the same places: the edits kept after a hangup hold
// the user's data as the rescue copy does, and the line on standard error
// names the place. Each directory is walked by the file's own rules (see
// path_walk.h). Where NAME.save would be longer than a name may be in that
// directory, the copy's name keeps the start of NAME and ends in ".save"
// and the number.
//
// A copy never replaces anything and is never made through a link planted
// at those names; it appears under its name only once it is whole and
// synced, with its permissions already set (where the file system can
// neither rename without replacing nor link, an empty file holds the name
// just before: see NewFile::Name). One beside the file never
// grants more than the file does when the copy is made (its mode, its
// group and its access list, as they are then): it is looked at once
// given its permissions, and where it shows more (a file system that keeps
// no modes, as FAT and NTFS through FUSE, shows the mount's whatever it is
// given) it goes elsewhere. One in $HOME or in a private directory is the
// user's alone (0600, no access list).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error_report.h"
#include "file/file_calls.h"
#include "file/unique_fd.h"

namespace vx {

// What the file grants, which a copy beside it may not exceed.
struct CopyLimits {
    gid_t group = static_cast<gid_t>(-1);
    mode_t mode = 0600;
    std::string acl;  // the value of its access list, empty when it has none
    // Its owner, which a file system that keeps no owners of its own may
    // show the copy with too.
    uid_t owner = static_cast<uid_t>(-1);
};

// What the file open on `fd` (`st` its status) grants now: its group, its
// mode and its access list; where the list cannot be read, the owner's
// bits alone.
CopyLimits CopyLimitsOf(FileCalls& calls, int fd, const struct stat& st);
// Where the file's rights cannot be read at all: the owner's, 0600.
CopyLimits OwnerOnlyLimits();

// Where a copy may go beside the file: its directory (a path descriptor),
// that directory's path as messages show it ("" when the file's name had
// no directory part), and the file's name; the file itself, open, when the
// caller has it (its file system is synced where the directory cannot be
// opened to be).
struct CopyPlace {
    int dir_fd = -1;  // -1: not beside the file
    std::string shown_dir;
    std::string name;
    int file_fd = -1;
};

struct KeptCopy {
    int error = 0;        // an errno value; 0 when the copy was kept
    std::string why;      // when it was kept nowhere: the places tried, in a line's words
    // Links on the way to $HOME or a temporary directory that the link rule
    // refused (another user's, in a directory others may write), as paths:
    // standard error names them.
    std::vector<std::string> refused_links;
    std::string shown;    // its path, as a message shows it
    bool durable = true;  // its name is on disk, not only in memory
    // Of a copy of a file's bytes: how many were copied, and whether that
    // is all the file held.
    off_t copied = 0;
    bool whole = true;
    // Where it lies, to remove it again.
    int dir_fd = -1;
    UniqueFd own_dir;
    std::string name;
    int sync_fd = -1;
    // The private directory made for it, and the temporary directory that
    // directory was made in: removed with the copy.
    UniqueFd made_in;
    std::string made_name;
};

// The lines for standard error that name the links refused on the way to
// the places tried, added to `notices`.
void TellRefusedLinks(const KeptCopy& copy, std::vector<std::string>& notices);

// Keeps `bytes` in the first place that takes them (beside the file only
// when `place.dir_fd` is not -1). Returns where, or the reason it could be
// kept nowhere: the error of the first place that failed it for a cause
// other than being closed to the user (a full disk, an I/O error), else of
// the first place tried.
KeptCopy KeepCopy(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, std::string_view bytes);
// The same with the first `most` bytes of the file open on `source_fd`
// (all of them when it holds no more).
KeptCopy KeepCopyOf(FileCalls& calls, const CopyPlace& place, const CopyLimits& limits, int source_fd, off_t most);

// A copy that could be kept nowhere stops what needed it: the error of its
// cause, and a line's words on the places tried.
[[noreturn]] void RaiseNoPlaceForCopy(const KeptCopy& copy, const std::string& path, const Where& where);

// Removes a copy kept, once it is no longer needed, with the private
// directory made for it; the removals are synced, so that a crash soon
// after does not bring the copy back.
void RemoveCopy(FileCalls& calls, KeptCopy& copy);

// The name of copy `n` (0: NAME.save) of the file `name`, in a directory
// whose entries may have names of `longest` bytes.
std::string CopyName(const std::string& name, int n, std::size_t longest);

}  // namespace vx
