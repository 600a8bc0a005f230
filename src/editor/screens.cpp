/*
 * Paints the editor pages in layers: the frame functions clear the screen and draw the box, labels
 * and banners, then DrawSlots writes the values, and the column headers go on row 2. Later layers
 * only write over what is there, so the frame has to come first. SlotRow and FieldColumn set the
 * positions for field entry as well, so a value is typed where DrawSlots shows it.
 */
#include "editor/screens.h"

#include <string>

#include "file/definition_file.h"
#include "screen/console.h"
#include "screen/frame.h"
#include "screen/placed_text.h"

namespace vx {

namespace {

constexpr std::string_view kTitleBar = "[ Valdrix v1.0 Sysop Definable Menu Utility ]";
constexpr std::string_view kBottomLine = "[ ESC To Save Data Or SHIFT F1 For Help ]";
constexpr std::string_view kDefinitionsHeader = "DEFINITIONS";
// Faithful to the original: TAB on the Alt page draws the header misspelt.
constexpr std::string_view kAltDefinitionsHeader = "DEFINTIONS";
constexpr std::string_view kCommandHeader = "COMMAND LINE";
constexpr int kDefinitionHeaderColumn = 5;
constexpr int kCommandHeaderColumn = 60;
constexpr int kLabelColumn = 5;

void DrawPageFrame(Session& session) {
    ClearScreen(session.screen);
    DrawBox(session.screen, {.row1 = 1, .column1 = 1, .row2 = 23, .column2 = kScreenColumns, .style = kDoubleLines,
                               .attribute = static_cast<std::int16_t>(session.frame_attribute)});
    // Row 1 is the top edge of the box, so the title replaces part of the border and must follow
    // DrawBox.
    PrintAt(session.screen, kTitleBar, 0, 1, static_cast<std::int16_t>(CentreColumn(kTitleBar)),
            static_cast<std::int16_t>(session.banner_attribute));
}

void DrawBottomLine(Session& session) {
    PrintAt(session.screen, kBottomLine, 0, 23, static_cast<std::int16_t>(CentreColumn(kBottomLine)),
            static_cast<std::int16_t>(session.banner_attribute));
}

void DrawLabels(ScreenContext& screen, std::string_view prefix) {
    for (int k = 1; k <= 10; ++k) {
        std::string label(prefix);
        label += 'F';
        label += std::to_string(k);
        // Both endings make the label equally long after the prefix: "F1  - " and "F10 - " are six
        // characters, so the dashes line up.
        label += k < 10 ? "  - " : " - ";
        PrintAt(screen, label, 0, static_cast<std::int16_t>(SlotRow(k)), kLabelColumn, kLabelAttribute);
    }
}

}  // namespace

// An odd remainder rounds down: 45 characters start at (80 - 45) / 2 = 17. From 79 characters on
// the result is below 1, which PrintCentred corrects.
int CentreColumn(std::string_view text) { return (80 - static_cast<int>(text.size())) / 2; }

void PrintCentred(ScreenContext& screen, std::string_view text, int row, int attribute) {
    int column = CentreColumn(text);
    if (column < 1) {
        column = 1;
        text = text.substr(0, kScreenColumns);
    }
    PrintAt(screen, text, 0, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
            static_cast<std::int16_t>(attribute));
}

// Slots take every other row, from 3 for k = 1 to 21 for k = 10, between the header row and the
// bottom edge.
int SlotRow(int k) { return 2 * k + 1; }

int FieldColumn(Page page, Column column) {
    if (column == Column::Command) return 45;
    // The Alt page starts four columns further right to make room for the "ALT " prefix of its
    // labels.
    return page == Page::FunctionKey ? 12 : 16;
}

// Draws no column header: the key loop adds it through DrawDefinitionsHeader, while DrawAltFrame
// draws its own.
void DrawFunctionKeyFrame(Session& session) {
    DrawPageFrame(session);
    DrawLabels(session.screen, "");
    DrawBottomLine(session);
}

void DrawAltFrame(Session& session) {
    DrawPageFrame(session);
    PrintAt(session.screen, kDefinitionsHeader, 0, 2, kDefinitionHeaderColumn, kHeaderAttribute);
    DrawLabels(session.screen, "ALT ");
    DrawBottomLine(session);
}

// Faithful to the original: each value is written over what its cells
// show and no cell is cleared, so the end of a longer value it replaced,
// and whatever was typed beyond it, stay on the screen until the next
// clear.
void DrawSlots(Session& session, Page page) {
    const SlotTable& slots = session.file.slots;
    const std::size_t first = page == Page::FunctionKey ? 1 : 11;
    const auto definition_column = static_cast<std::int16_t>(FieldColumn(page, Column::Definition));
    const auto command_column = static_cast<std::int16_t>(FieldColumn(page, Column::Command));
    for (int k = 1; k <= 10; ++k) {
        const std::size_t slot = first + static_cast<std::size_t>(k) - 1;
        const auto row = static_cast<std::int16_t>(SlotRow(k));
        PrintAt(session.screen, slots.definition[slot], 0, row, definition_column, kSlotAttribute);
        // Written second, so a command's characters win where a definition of more than 33
        // characters (45 - 12) on the function-key page reaches column 45.
        PrintAt(session.screen, slots.command[slot], 0, row, command_column, kSlotAttribute);
    }
}

void DrawDefinitionsHeader(ScreenContext& screen) {
    PrintAt(screen, kDefinitionsHeader, 0, 2, kDefinitionHeaderColumn, kHeaderAttribute);
}

void SwapColumnHeader(ScreenContext& screen, Page page, Column entered) {
    if (entered == Column::Command) {
        // The old header is blanked over its full length, since nothing else clears row 2 between
        // frames; 11 blanks also cover the 10-letter Alt spelling.
        PrintAt(screen, std::string(kDefinitionsHeader.size(), ' '), 0, 2, kDefinitionHeaderColumn, kHeaderAttribute);
        PrintAt(screen, kCommandHeader, 0, 2, kCommandHeaderColumn, kHeaderAttribute);
    } else {
        PrintAt(screen, std::string(kCommandHeader.size(), ' '), 0, 2, kCommandHeaderColumn, kHeaderAttribute);
        PrintAt(screen, page == Page::Alt ? kAltDefinitionsHeader : kDefinitionsHeader, 0, 2, kDefinitionHeaderColumn,
                kHeaderAttribute);
    }
}

}  // namespace vx
