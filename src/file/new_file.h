// A file being made in a directory, which no one else can open until it is
// whole: it has no name at all (where the file system makes unnamed files)
// or a hidden one, ".NAME.valdrix-XXXXXX" (NAME the file it is made for,
// cut to fit the longest name a directory entry may have), and from the
// moment it is made no more permissions than asked for (the owner's read
// and write unless told: its maker's alone), until it is given its name;
// it is locked (flock) while it is made. It goes again, on every road
// out, unless it was given its name; one that a run killed meanwhile left
// behind goes at a later save (RemoveLeftNewFiles).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "file/file_calls.h"
#include "file/unique_fd.h"

namespace vx {

class NewFile {
public:
    // Makes one in the directory `dir_fd` (a path descriptor), for the file
    // `for_name`; unnamed only when `unnamed_allowed`; with the permissions
    // `mode`, narrowed by the process's file-creation mask. Not open, with
    // errno set, when none can be made.
    NewFile(FileCalls& calls, int dir_fd, const std::string& for_name, bool unnamed_allowed = true,
            mode_t mode = 0600);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    bool is_open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    // Whether the file has no name (yet).
    bool unnamed() const { return unnamed_; }

    // Gives the file the name `name`, never in place of anything: EEXIST
    // when the name is taken. Returns 0 or the errno value. Where the file
    // system can neither rename without replacing nor make a second link,
    // the name is first claimed with an empty file of the call's own,
    // which the file is renamed over (a crash between the two leaves that
    // empty file under the name).
    int Name(const std::string& name);
    // Puts the file in place of `name` (a rename over it). Returns 0 or the
    // errno value; on a failure nothing of the file is left.
    int Replace(const std::string& name);
    // The file stays open (the caller may still use the descriptor) but is
    // no longer this guard's to remove.
    void Release() { hidden_.clear(); }
    // The descriptor of a file that has been given its name, for the caller
    // to keep (no longer locked).
    UniqueFd TakeNamed();

private:
    // A hidden name for the file that no one has.
    std::string HiddenName(int attempt) const;
    // Gives an unnamed file a hidden name.
    int NameHidden();
    // Gives a hidden file the name `name` by a claim renamed over.
    int NameOverClaim(const std::string& name);

    FileCalls& calls_;
    int dir_fd_;
    std::string for_name_;
    UniqueFd fd_;
    bool unnamed_ = false;
    std::string hidden_;  // the hidden name it has now, if any
};

// Whether `name` is a hidden name a NewFile made for `for_name` has.
bool IsHiddenNameFor(const std::string& name, const std::string& for_name);

// Removes from the directory `dir_fd` the files that new files made for
// one of `for_names` left under their hidden names (a run killed while it
// made one): regular files with one link, owned by `owner` or
// `other_owner`, that no one holds locked (a file being made is locked by
// the run making it, which makes another if its own was taken meanwhile).
void RemoveLeftNewFiles(FileCalls& calls, int dir_fd, const std::vector<std::string>& for_names, uid_t owner,
                        uid_t other_owner);

}  // namespace vx
