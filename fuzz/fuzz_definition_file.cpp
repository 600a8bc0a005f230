// Arbitrary bytes as the definition file. The load must give exactly what a
// plain reading of the line rule predicts: the 41 lines, or error 62 (too
// few lines) or 14 (a line too long) with the lines before it loaded. A
// save of what loaded must be those 41 lines ended by CR LF, and loading
// the saved file must give the same fields again, but for one case the
// format cannot carry: a last line that ends in a line feed (only the end
// of the file or a Ctrl-Z can end it there) comes back with the CR LF
// written after it, since a CR after a line feed is text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "file/definition_file.h"
#include "base/error_report.h"
#include "faults/line_rule_reference.h"
#include "fuzz_support.h"
#include "pc/scripted_platform.h"
#include "support/session.h"

namespace {

std::array<std::string, 41> Fields(const vx::SlotTable& t) {
    std::array<std::string, 41> lines;
    lines[0] = t.menu_title;
    for (std::size_t k = 1; k <= 20; ++k) {
        lines[2 * k - 1] = t.definition[k];
        lines[2 * k] = t.command[k];
    }
    return lines;
}

int Load(vx::Platform& machine, vx::DefinitionFile& file) {
    try {
        vx::LoadDefinitionFile(machine, file);
    } catch (const vx::Failure& failure) {
        return failure.error;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = vx::fuzz::ScratchDirectory() + "/menu.def";
    vx::test::WriteBytes(path, bytes);

    vx::ScriptedPlatform p;
    p.stdout_is_console = false;
    vx::DefinitionFile file;
    file.FileName = file.path = path;

    const vx::test::ReferenceFile expected = vx::test::ReferenceLineRule(bytes);
    const int error = Load(p, file);
    VX_CHECK(error == expected.error);
    VX_CHECK(vx::ParseDefinitionBytes(bytes).error == expected.error);
    const std::array<std::string, 41> loaded = Fields(file.slots);
    for (int i = 0; i < expected.lines_read; ++i) {
        VX_CHECK(loaded[static_cast<std::size_t>(i)] == expected.lines[static_cast<std::size_t>(i)]);
    }
    if (error != 0) return 0;

    for (std::size_t k = 1; k <= 20; ++k) {
        VX_CHECK(file.slots.definition_backup[k] == file.slots.definition[k]);
        VX_CHECK(file.slots.command_backup[k] == file.slots.command[k]);
    }
    try {
        vx::WriteDefinitionFile(p, file, file.slots);
    } catch (const vx::Failure&) {
        VX_CHECK(!"a save of what loaded failed");
    }
    VX_CHECK(vx::test::ReadBytes(path) == vx::test::JoinedWithCrLf(expected.lines));
    std::array<std::string, 41> reloaded = loaded;
    if (!loaded[40].empty() && loaded[40].back() == '\n') reloaded[40] += "\r\n";
    const int reload_error = reloaded[40].size() > vx::kStringLimit ? 14 : 0;
    file.slots = vx::SlotTable{};
    VX_CHECK(Load(p, file) == reload_error);
    VX_CHECK(reload_error != 0 || Fields(file.slots) == reloaded);
    return 0;
}
