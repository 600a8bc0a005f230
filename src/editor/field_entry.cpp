#include "editor/field_entry.h"

#include "base/field_rules.h"
#include "editor/screens.h"
#include "screen/console.h"
#include "screen/line_entry.h"
#include "screen/placed_text.h"

namespace vx {

namespace {

// The 16 cells a field is blanked with before it is typed into. Faithful
// to the original: 16 whatever the field's length, so the end of a longer
// value stays on the screen until the slots are drawn again.
constexpr std::string_view kFieldBlank = "                ";
constexpr std::string_view kRedoFromStart = "Redo from start";

}  // namespace

void EditField(ScreenContext& screen, std::string& field, const std::string& backup, int row, int column) {
    SetConsoleColor(screen, kFieldColour);
    PrintAt(screen, kFieldBlank, 0, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column), 0);
    LocateCursor(screen, row, column);
    std::string answer = ReadAnswer(screen);
    // Faithful to the original: an empty answer never empties a field; it
    // brings back the value the file held at the last load (the backup
    // copy), even over an earlier edit of this run.
    field = AnsweredValue(std::move(answer), backup);
}

std::string ReadAnswer(ScreenContext& screen) {
    for (;;) {
        const std::string line = LineEntry(screen);
        ConsoleLineEnd(screen);
        if (std::optional<std::string> answer = ApplyAnswerRule(line)) return std::move(*answer);
        // A refused line: "Redo from start" one row further down, and a
        // fresh line entry at the start of the row below it. Faithful to the
        // original: both go through the console wherever those rows are,
        // over the frame and the slots, and stay there until the screen is
        // next cleared.
        ConsoleLineEnd(screen);
        for (char c : kRedoFromStart) ConsolePutChar(screen, static_cast<std::uint8_t>(c));
        ConsoleLineEnd(screen);
    }
}

}  // namespace vx
