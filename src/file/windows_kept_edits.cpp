// Edits not saved, kept on Windows: NAME.save beside the definition file
// (NAME.save.1, NAME.save.2 ... when that name is taken), else in the
// user's profile directory, numbered the same way. A name that exists is
// never written through; the new file takes the access its directory
// gives new files.
#include <windows.h>

#include <cstdlib>

#include "file/definition_file.h"
#include "file/kept_edits.h"
#include "file/windows_file_names.h"

namespace vx {

namespace {

constexpr int kNumberedNames = 100;

std::string Joined(const std::string& dir, const std::string& name) {
    if (dir == ".") return name;
    const char last = dir.back();
    return (last == '\\' || last == '/' || last == ':') ? dir + name : dir + "\\" + name;
}

std::string KeepIn(const std::string& dir, const std::string& base, std::string_view bytes) {
    for (int n = 0; n < kNumberedNames; ++n) {
        const std::string name = Joined(dir, n == 0 ? base : base + "." + std::to_string(n));
        const std::wstring wide = WideName(name);
        UniqueHandle h(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.is_open() && ::GetLastError() == ERROR_FILE_EXISTS) continue;
        if (!h.is_open()) break;
        const bool written = WriteAllTo(h.get(), bytes) && ::FlushFileBuffers(h.get());
        h.reset();
        if (!written) {
            ::DeleteFileW(wide.c_str());
            break;
        }
        return name;
    }
    return {};
}

}  // namespace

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

std::string KeepUnsavedEdits(const DefinitionFile& file) {
    if (!HasUnsavedEdits(file) || file.path.empty()) return {};
    const std::string bytes = DefinitionBytes(file.slots);
    const std::string base = LastComponentOf(file.path) + ".save";
    std::string kept = KeepIn(DirectoryOf(file.path), base, bytes);
    if (!kept.empty()) return kept;
    for (const char* variable : {"USERPROFILE", "HOME"}) {
        const char* home = std::getenv(variable);
        if (home != nullptr && *home != '\0') return KeepIn(home, base, bytes);
    }
    return {};
}

std::string KeptEditsNotice(const std::string& kept_in) {
    return "valdrix: the edits not saved are kept in " + kept_in;
}

}  // namespace vx
