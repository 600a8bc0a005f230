// A copy of some bytes kept on Windows in a new file of its own, NAME.save
// beside the definition file (NAME.save.1, NAME.save.2 ... when that name
// is taken), else in the user's profile directory, numbered the same way:
// the edits that could not be saved, the new content while the file is
// rewritten in place, or what another program saved to the file since it
// was loaded.
//
// A copy never replaces anything and is never written through a name that
// exists (a link planted there included): it is written and flushed under
// a name of its own in the directory held open, then given its name there
// without replacing, so that it appears only once whole and only where the
// file is. From the moment it is made it has the owner and the grants of
// the file it comes from (see windows_file_rights.h), never what the
// directory would give a new file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "file/windows_file_access.h"
#include "file/windows_file_calls.h"
#include "file/windows_file_rights.h"
#include "file/windows_handle.h"

namespace vx {

// A directory a copy is made in: open, with the path that leads to it and
// its identity. A name is given or taken away there only while that path
// still leads to it (see StillLeadsToTheDirectory).
struct WindowsCopyPlace {
    HANDLE dir = INVALID_HANDLE_VALUE;
    std::wstring dir_path;
    WindowsFileIdentity identity;
};

struct WindowsKeptCopy {
    DWORD error = 0;    // the system's error when the copy was kept nowhere
    std::string shown;  // its path, as a message shows it
    UniqueHandle handle;  // the copy, open (shared with no one) until the copy is let go
    UniqueHandle own_dir;  // the profile directory, when the copy is there
    WindowsCopyPlace place;  // where the copy is
};

// Keeps `bytes` as a copy of the file at `path`, with `rights`: in the
// directory `beside` (the one the file lies in; none: not beside), else in
// the user's profile directory.
WindowsKeptCopy KeepWindowsCopy(WindowsFileCalls& calls, const std::string& path, std::string_view bytes,
                                const WindowsFileRights& rights, const WindowsCopyPlace* beside);

// Removes a copy kept, once it is no longer needed.
void RemoveWindowsCopy(WindowsFileCalls& calls, WindowsKeptCopy& copy);

}  // namespace vx
