// Edits not saved, kept on a POSIX system in a copy beside the file or in
// $HOME (see kept_copy.h).
#include "file/kept_edits.h"

#include "file/kept_copy.h"

namespace vx {

std::string KeepUnsavedEdits(DefinitionFile& file) {
    if (!HasUnsavedEdits(file) || file.path.empty()) return {};
    if (!file.kept_by_save.empty()) return file.kept_by_save;
    const LastLoad& last_load = file.last_load;
    const CopyLimits limits{last_load.group, last_load.mode, last_load.acl};
    const KeptCopy copy = KeepCopy(*file.calls, CopyPlaceOf(file), limits, DefinitionBytes(file.slots));
    if (copy.error != 0) {
        file.notices.push_back(NothingKeptNotice(file.path));
        return {};
    }
    return copy.shown;
}

}  // namespace vx
