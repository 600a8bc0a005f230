// Edits not saved, kept on Windows in a copy beside the file or in the
// user's profile directory (see windows_kept_copy.h), with what the file
// grants when the copy is made.
#include "file/kept_edits.h"

#include "file/windows_file_access.h"
#include "file/windows_file_rights.h"
#include "file/windows_kept_copy.h"

namespace vx {

std::string KeepUnsavedEdits(DefinitionFile& file) {
    if (!HasUnsavedEdits(file) || file.path.empty()) return {};
    if (!file.kept_by_save.empty()) return file.kept_by_save;
    WindowsFileCalls& calls = *file.calls;
    const LastLoad& last_load = file.last_load;
    const bool loaded = last_load.done && last_load.path == file.path && last_load.dir.is_open();
    // The grants of the file loaded as it is now; not known (the copy is
    // then its maker's alone) when that file is gone, another is at its
    // name, or it tells nothing.
    WindowsFileRights rights;
    // Beside the file while its path still leads into the directory the
    // load found it in: the copy is then where the message says it is.
    WindowsCopyPlace beside;
    bool there = false;
    if (loaded) {
        const UniqueHandle now = ReopenIn(calls, last_load.dir.get(), last_load.name, last_load.file, READ_CONTROL);
        if (now.is_open()) rights = RightsOf(now.get());
        beside.dir = last_load.dir.get();
        beside.identity = last_load.directory;
        std::wstring name;
        there = SplitFullPath(file.path, beside.dir_path, name) &&
                PathLeadsTo(calls, beside.dir_path, last_load.directory);
    }
    const WindowsKeptCopy copy =
        KeepWindowsCopy(calls, file.path, DefinitionBytes(file.slots), rights, there ? &beside : nullptr);
    if (copy.error != 0) {
        file.notices.push_back(NothingKeptNotice(file.path));
        return {};
    }
    return copy.shown;
}

}  // namespace vx
