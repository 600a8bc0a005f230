// A copy of some bytes kept on Windows in a new file of its own, NAME.save
// beside the definition file (NAME.save.1, NAME.save.2 ... when that name
// is taken), else in the user's profile directory, numbered the same way:
// the edits that could not be saved, the new content while the file is
// rewritten in place, or what another program saved to the file since it
// was loaded.
//
// A copy never replaces anything and is never written through a name that
// exists (a link planted there included): it is written and flushed under
// a name of its own, then moved to its name without replacing, so that it
// appears only once whole. It takes the access the directory gives new
// files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vx {

struct WindowsKeptCopy {
    DWORD error = 0;    // the system's error when the copy was kept nowhere
    std::string shown;  // its path, as a message shows it
};

// Keeps `bytes` beside the file at `path` (when `beside`), else in the
// user's profile directory.
WindowsKeptCopy KeepWindowsCopy(const std::string& path, std::string_view bytes, bool beside = true);

// Removes a copy kept, once it is no longer needed.
void RemoveWindowsCopy(WindowsKeptCopy& copy);

}  // namespace vx
