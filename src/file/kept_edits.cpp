#include "file/kept_edits.h"

#include "file/kept_copy.h"
#include "base/visible_name.h"

namespace vx {

bool HasUnsavedEdits(const DefinitionFile& file) {
    const SlotTable& slots = file.slots;
    if (!file.last_load.done) return false;
    if (slots.menu_title != file.last_load.menu_title) return true;
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        if (slots.definition[k] != slots.definition_backup[k] || slots.command[k] != slots.command_backup[k]) {
            return true;
        }
    }
    return false;
}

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

std::string KeptEditsNotice(const std::string& kept_in) {
    return "valdrix: the edits not saved are kept in " + VisibleName(kept_in);
}

std::string NothingKeptNotice(const std::string& path) {
    return "valdrix: the edits not saved to " + VisibleName(path) + " could not be kept anywhere and are lost";
}

}  // namespace vx
