// A file being made in a directory, which no one else can open until it is
// whole: it has no name at all (where the file system makes unnamed files)
// or a hidden one, ".NAME.valdrix-XXXXXX" (NAME the file it is made for),
// and no permissions, until it is given its name. It goes again, on every
// road out, unless it was given its name.
#pragma once

#include <string>

#include "file/file_calls.h"
#include "file/unique_fd.h"

namespace vx {

class NewFile {
public:
    // Makes one in the directory `dir_fd` (a path descriptor), for the file
    // `for_name`; unnamed only when `unnamed_allowed`. Not open, with errno
    // set, when none can be made.
    NewFile(FileCalls& calls, int dir_fd, const std::string& for_name, bool unnamed_allowed = true);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    bool is_open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    // Whether the file has no name (yet).
    bool unnamed() const { return unnamed_; }

    // Gives the file the name `name`, never in place of anything: EEXIST
    // when the name is taken. Returns 0 or the errno value.
    int Name(const std::string& name);
    // Puts the file in place of `name` (a rename over it). Returns 0 or the
    // errno value; on a failure nothing of the file is left.
    int Replace(const std::string& name);
    // The file stays open (the caller may still use the descriptor) but is
    // no longer this guard's to remove.
    void Release() { hidden_.clear(); }

private:
    // A hidden name for the file that no one has.
    std::string HiddenName(int attempt) const;
    // Gives an unnamed file a hidden name.
    int NameHidden();

    FileCalls& calls_;
    int dir_fd_;
    std::string for_name_;
    UniqueFd fd_;
    bool unnamed_ = false;
    std::string hidden_;  // the hidden name it has now, if any
};

}  // namespace vx
