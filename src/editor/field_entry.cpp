#include "editor/field_entry.h"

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
    if (answer.empty()) {
        field = backup;
    } else {
        field = std::move(answer);
    }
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

std::optional<std::string> ApplyAnswerRule(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string();
    if (line[start] == '"') {
        // A quoted answer is taken as it stands, up to the closing quote or
        // the end of the line; after the quote only spaces may follow.
        const std::size_t close = line.find('"', start + 1);
        if (close == std::string_view::npos) return std::string(line.substr(start + 1));
        if (line.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
        return std::string(line.substr(start + 1, close - start - 1));
    }
    // An unquoted answer runs to the end of the line; a comma refuses it.
    if (line.find(',', start) != std::string_view::npos) return std::nullopt;
    std::string_view answer = line.substr(start);
    answer.remove_suffix(answer.size() - (answer.find_last_not_of(' ') + 1));
    return std::string(answer);
}

}  // namespace vx
