#include "script/file_check.h"

#include "base/failure_notice.h"
#include "base/visible_name.h"
#include "file/definition_file.h"
#include "script/script_file.h"

namespace vx {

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
        return check;
    }
    check.good = true;
    check.line = name + "good";
    const LastLoad& loaded = file.last_load;
    const std::string bytes = DefinitionBytes(file.slots);
    if (static_cast<long long>(loaded.size) != static_cast<long long>(bytes.size()) || loaded.bytes != bytes) {
        check.line += "; a save would write it as 41 lines ended by CR LF";
    }
    return check;
}

}  // namespace vx
