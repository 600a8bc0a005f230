// Terminfo entries only from places this run can trust.
//
// An entry says what bytes the program sends to the terminal and how long
// it waits after them, so it is read only from a place no other user can
// change: a directory (or database file) owned by the effective user or by
// root, writable by no one else, and reached only through directories of
// the same kind (one with the sticky bit, such as /tmp, may be writable by
// all above it); and so, for the type looked up, the entry's subdirectory
// and the entry file in it, wherever their links lead. TERMINFO, each
// directory of TERMINFO_DIRS and $HOME/.terminfo are checked: a root run
// with another user's HOME (su without -) does not read that user's
// ~/.terminfo. The system's own database is always read.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Where in the directory `place` the terminfo library looks for the entry
// of `terminal_name`: the subdirectory of the name's first character and
// the entry in it, then the same by the character's code in two hex digits
// (the form of systems whose file names ignore case). None for a name the
// library reads no entry by (empty, or with a slash).
std::vector<std::string> EntryPathsIn(const std::string& place, std::string_view terminal_name);

// The real path of `place` (symbolic links resolved) when it can be trusted
// by `user`; nothing when it is missing or another user could change it.
// With `terminal_name`, what the place holds of that entry (EntryPathsIn)
// must be trusted too, where it is there.
std::optional<std::string> TrustedTerminfoPlace(const std::string& place, uid_t user,
                                                std::string_view terminal_name = {});

// What the terminfo library is to be given for one lookup: TERMINFO (unset
// when nothing), TERMINFO_DIRS (unset when nothing) and no HOME; a trusted
// $HOME/.terminfo leads TERMINFO_DIRS, where the library would have looked
// next. Every place is its real path, so that no link can be turned
// elsewhere between the check and the lookup; each is checked down to the
// entry of `terminal_name`. `left_out` names the places not trusted.
struct TerminfoLookup {
    std::optional<std::string> terminfo;
    std::optional<std::string> terminfo_dirs;
    std::vector<std::string> left_out;
};
TerminfoLookup NarrowTerminfoLookup(const char* terminfo, const char* terminfo_dirs, const char* home, uid_t user,
                                    std::string_view terminal_name = {});

// While it lives, the environment names only trusted places for the
// terminfo library's lookup of `terminal_name` (see NarrowTerminfoLookup);
// the variables come back as they were when it goes. Made around
// setupterm.
class TrustedTerminfoEnvironment {
public:
    explicit TrustedTerminfoEnvironment(std::string_view terminal_name);
    ~TrustedTerminfoEnvironment();
    TrustedTerminfoEnvironment(const TrustedTerminfoEnvironment&) = delete;
    TrustedTerminfoEnvironment& operator=(const TrustedTerminfoEnvironment&) = delete;

    const std::vector<std::string>& left_out() const { return left_out_; }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved_;
    std::vector<std::string> left_out_;
};

}  // namespace vx
