#include "script/file_check.h"

#include "base/failure_notice.h"
#include "base/visible_name.h"
#include "file/definition_file.h"
#include "script/script_file.h"

namespace vx {

namespace {

// Whether the file as loaded holds the bytes a save of it would write: its
// 41 lines, each ended by CR LF, and nothing else.
bool SavedAsItIs(const DefinitionFile& file) {
    const LastLoad& loaded = file.last_load;
    const SlotTable& slots = file.slots;
    std::size_t size = 2 * kLineCount + slots.menu_title.size();
    for (std::size_t k = 1; k <= kKeySlots; ++k) size += slots.definition[k].size() + slots.command[k].size();
    if (static_cast<long long>(loaded.size) != static_cast<long long>(size) || loaded.bytes.size() != size) {
        return false;
    }
    std::string_view bytes = loaded.bytes;
    const auto line = [&bytes](const std::string& text) {
        if (bytes.substr(0, text.size()) != text || bytes.substr(text.size(), 2) != "\r\n") return false;
        bytes.remove_prefix(text.size() + 2);
        return true;
    };
    if (!line(slots.menu_title)) return false;
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        if (!line(slots.definition[k]) || !line(slots.command[k])) return false;
    }
    return true;
}

}  // namespace

FileCheck CheckDefinitionFile(Platform& machine, const std::string& path) {
    FileCheck check;
    DefinitionFile file = ScriptFile(path);
    const std::string name = VisibleName(path) + ": ";
    try {
        LoadDefinitionFile(machine, file);
    } catch (const Failure& failure) {
        const bool line_rule = failure.error == NumberOf(ErrorNumber::InputPastEndOfFile) ||
                               failure.error == NumberOf(ErrorNumber::OutOfStringSpace);
        check.line = name;
        if (line_rule) check.line += "line " + std::to_string(file.slots.lines_loaded + 1) + ": ";
        check.line += FileErrorText(failure.error);
        check.notices = file.notices;
        return check;
    }
    check.good = true;
    check.line = name + "good";
    if (!SavedAsItIs(file)) check.line += "; a save would write it as 41 lines ended by CR LF";
    return check;
}

}  // namespace vx
