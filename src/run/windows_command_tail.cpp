#include "run/windows_command_tail.h"

#include <windows.h>

#include "run/wide_command_tail.h"

namespace vx {

std::string WindowsCommandTail() {
    const wchar_t* line = ::GetCommandLineW();
    if (line == nullptr) return {};
    const std::wstring_view wide(line);
    const std::u16string units(wide.begin(), wide.end());
    return CommandTailOfLine(units);
}

}  // namespace vx
