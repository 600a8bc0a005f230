// Edits not saved, kept on Windows in a copy beside the file or in the
// user's profile directory (see windows_kept_copy.h).
#include "file/kept_edits.h"

#include "file/windows_file_access.h"
#include "file/windows_kept_copy.h"

namespace vx {

std::string KeepUnsavedEdits(DefinitionFile& file) {
    if (!HasUnsavedEdits(file) || file.path.empty()) return {};
    if (!file.kept_by_save.empty()) return file.kept_by_save;
    // Beside the file while its name still leads into the directory the
    // load found it in: the copy is then where the message says it is.
    WindowsFileIdentity dir;
    const bool beside = DirectoryIdentityOf(file.path, dir) && dir == file.last_load.directory;
    const WindowsKeptCopy copy = KeepWindowsCopy(file.path, DefinitionBytes(file.slots), beside);
    if (copy.error != 0) {
        file.notices.push_back(NothingKeptNotice(file.path));
        return {};
    }
    return copy.shown;
}

}  // namespace vx
