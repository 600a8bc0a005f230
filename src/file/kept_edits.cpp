#include "file/kept_edits.h"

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

std::string KeptEditsNotice(const std::string& kept_in) {
    return "valdrix: the edits not saved are kept in " + VisibleName(kept_in);
}

std::string NothingKeptNotice(const std::string& path) {
    return "valdrix: the edits not saved to " + VisibleName(path) + " could not be kept anywhere and are lost";
}

}  // namespace vx
