// The definition file: 41 lines of text (the menu title, then a definition
// and a command line for each of the twenty key slots), each ending in CR LF.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_report.h"
#include "file/line_rule.h"
#include "pc/platform.h"
// What a load learns of the file from the operating system, for the save
// after it.
#ifdef _WIN32
#include "file/windows_last_load.h"
#else
#include "file/posix_last_load.h"
#endif

namespace vx {

constexpr int kKeySlots = 20;

// The most bytes a definition file can hold: 41 lines of the longest
// length, each with its CR LF. A copy of a file's bytes keeps no more.
constexpr long long kLargestDefinitionFile = static_cast<long long>(kLineCount) * (kStringLimit + 2);

// Slots are numbered 1 to 20; element 0 of each array is unused.
struct SlotTable {
    std::string menu_title;
    std::array<std::string, kKeySlots + 1> definition;
    std::array<std::string, kKeySlots + 1> command;
    std::array<std::string, kKeySlots + 1> definition_backup;
    std::array<std::string, kKeySlots + 1> command_backup;
    // How many of the 41 lines the last load stored: all of them after a
    // load that succeeded; after one that failed, those it read whole
    // before the line it stopped at.
    std::size_t lines_loaded = 0;
};

// The definition file of a run: its name, the slot table it fills, what
// the last load read.
struct DefinitionFile {
    // The name as the screens show it (upper case) ...
    std::string FileName;
    // ... and the path opened: the same characters as typed, case kept,
    // blanks at the end dropped.
    std::string path;
    SlotTable slots;
    LastLoad last_load;
    // One read buffer for every load of the run, made by the first (and
    // not cleared: a load reads into it before it looks): page entries
    // reload often.
    std::unique_ptr<char[]> read_buffer;
    // The file services used (a test may put its own in between).
#ifdef _WIN32
    WindowsFileCalls* calls = &SystemWindowsFileCalls();
#else
    FileCalls* calls = &SystemFileCalls();
#endif
    // Lines for standard error once the terminal is restored: a save that
    // may not survive a power cut, what another program saved kept aside,
    // where edits were kept, a link that was not followed.
    std::vector<std::string> notices;
    // Where a failed save left a whole copy of what it was writing.
    std::string kept_by_save;
};

// "Menu Title", twenty "Not Defined" and twenty empty command lines.
SlotTable NewFileTemplate();

// Reads the file into the slot table and takes the backup copies. Looks on
// `machine` for an end from outside between its steps.
void LoadDefinitionFile(Platform& machine, DefinitionFile& file, const Where& where = Where::current());
// Writes the title, the definitions and the command lines of `texts` to the
// file the name leads to, keeping it the same file (see file_rewrite.h and
// windows_file_rewrite.h). After a load it writes only in the directory the
// load found the file in: in place only into the file loaded; a file found
// at the name instead (on POSIX, only one of the loaded file's owner) is
// never written in place, but only replaced by a new file, and where no new
// file can take its place the save is refused ("Path/File access error"),
// the file untouched. When the file holds bytes other than
// those loaded and those written (another run saved it meanwhile), they are
// kept first (see kept_copy.h); so are the bytes of a file that this run
// did not load (the template that /NEW writes over an existing file) where
// they are not the ones written. Of a file larger than a definition file
// can be, the first kLargestDefinitionFile bytes are kept. Where no copy
// can be kept the file is not written. What standard error must tell
// afterwards goes to the file's notices.
void WriteDefinitionFile(Platform& machine, DefinitionFile& file, const SlotTable& texts,
                         const Where& where = Where::current());

#ifndef _WIN32
// Where a copy beside the file goes: the directory of the last load while
// the name still leads to it, else nowhere beside (-1).
CopyPlace CopyPlaceOf(const DefinitionFile& file);
#endif

// The lines for standard error.
std::string NotDurableNotice(const std::string& path);
std::string OtherSaveKeptNotice(const std::string& path, const std::string& kept_in);
// ... of a file that held more than a definition file can: its first
// `kept` bytes only.
std::string OtherSavePartKeptNotice(const std::string& path, const std::string& kept_in, long long kept);
// What a file held before /NEW wrote the template over it.
std::string ReplacedKeptNotice(const std::string& path, const std::string& kept_in);
std::string ReplacedPartKeptNotice(const std::string& path, const std::string& kept_in, long long kept);

// The line rule over a whole file image: the 41 lines, or the report's
// number of the error that stopped it (ErrorNumber::InputPastEndOfFile for
// too few lines, ErrorNumber::OutOfStringSpace for a line over the string
// limit; 0 when all 41 were read). Exposed for tests and fuzzing.
struct ParsedFile {
    int error = 0;
    std::array<std::string, 41> lines;
};
ParsedFile ParseDefinitionBytes(std::string_view bytes);

// The steps every system's load shares.
// Each line read replaces its item of the table: the lines read before a
// failing one keep their new values.
void StoreLines(SlotTable& slots, LinesRead& read);

// The backup copies: the definitions and command lines as loaded.
void TakeBackups(SlotTable& slots);

// A run without a file name has nothing to load or save: "Bad file name
// or number".
void CheckDefinitionName(const DefinitionFile& file, const Where& where);

// The bytes WriteDefinitionFile writes for `texts`.
std::string DefinitionBytes(const SlotTable& texts);

}  // namespace vx
