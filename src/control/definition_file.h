// The definition file: 41 lines of text (the menu title, then a definition
// and a command line for each of the twenty key slots), each ending in CR LF.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "control/error_report.h"

namespace vx {

constexpr int kKeySlots = 20;
constexpr std::size_t kStringLimit = 32767;

// Slots are numbered 1 to 20; element 0 of each array is unused.
struct SlotTable {
    std::string menu_title;
    std::array<std::string, kKeySlots + 1> definition;
    std::array<std::string, kKeySlots + 1> command;
    std::array<std::string, kKeySlots + 1> definition_backup;
    std::array<std::string, kKeySlots + 1> command_backup;
};

extern SlotTable gSlots;
// The name as the screens show it (upper case) ...
extern std::string gFileName;
// ... and the path opened: the same characters as typed, case kept, blanks
// at the end dropped.
extern std::string gFilePath;

// "Menu Title", twenty "Not Defined" and twenty empty command lines.
SlotTable NewFileTemplate();

// Reads the file into the slot table and takes the backup copies.
void LoadDefinitionFile(const Where& where = Where::current());
// Writes the title, the definitions and the command lines of `texts`. The
// previous file is replaced only once the new content is safely on disk.
void WriteDefinitionFile(const SlotTable& texts, const Where& where = Where::current());

// The line rule over a whole file image: the 41 lines, or the error number
// (62 for too few lines, 14 for a line over the string limit). Exposed for
// tests and fuzzing.
struct ParsedFile {
    int error = 0;
    std::array<std::string, 41> lines;
};
ParsedFile ParseDefinitionBytes(std::string_view bytes);

// The bytes WriteDefinitionFile writes for `texts`.
std::string DefinitionBytes(const SlotTable& texts);

// The error number for an operating system failure (an errno value) while
// reading or writing the definition file at `path`.
enum class FileAccess { Read, Write };
int FileErrorFor(int errno_value, FileAccess access, const std::string& path);

}  // namespace vx
