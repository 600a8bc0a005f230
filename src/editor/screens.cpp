#include "editor/screens.h"

#include <string>

#include "control/definition_file.h"
#include "platform/platform.h"
#include "screen/console.h"
#include "screen/frame.h"
#include "screen/placed_text.h"

namespace vx {

namespace {

constexpr std::string_view kTitleBar = "[ Valdrix v1.0 Sysop Definable Menu Utility ]";
constexpr std::string_view kBottomLine = "[ ESC To Save Data Or SHIFT F1 For Help ]";
constexpr std::string_view kDefinitionsHeader = "DEFINITIONS";
constexpr std::string_view kAltDefinitionsHeader = "DEFINTIONS";  // as TAB draws it on the Alt page
constexpr std::string_view kCommandHeader = "COMMAND LINE";
constexpr int kDefinitionHeaderColumn = 5;
constexpr int kCommandHeaderColumn = 60;
constexpr int kLabelColumn = 5;

void DrawPageFrame(const Session& session) {
    ClearScreen();
    DrawBox(0, 2, static_cast<std::int16_t>(session.frame_attribute), 0, 1, 1, 23, 80);
    PrintAt(kTitleBar, 0, 1, static_cast<std::int16_t>(CentreColumn(kTitleBar)),
            static_cast<std::int16_t>(session.banner_attribute));
}

void DrawBottomLine(const Session& session) {
    PrintAt(kBottomLine, 0, 23, static_cast<std::int16_t>(CentreColumn(kBottomLine)),
            static_cast<std::int16_t>(session.banner_attribute));
}

void DrawLabels(std::string_view prefix) {
    for (int k = 1; k <= 10; ++k) {
        std::string label(prefix);
        label += 'F';
        label += std::to_string(k);
        label += k < 10 ? "  - " : " - ";
        PrintAt(label, 0, static_cast<std::int16_t>(SlotRow(k)), kLabelColumn, kLabelAttribute);
    }
}

}  // namespace

int CentreColumn(std::string_view text) { return (80 - static_cast<int>(text.size())) / 2; }

void PrintCentred(std::string_view text, int row, int attribute) {
    int column = CentreColumn(text);
    if (column < 1) {
        column = 1;
        text = text.substr(0, kScreenColumns);
    }
    PrintAt(text, 0, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
            static_cast<std::int16_t>(attribute));
}

int SlotRow(int k) { return 2 * k + 1; }

int FieldColumn(Page page, Column column) {
    if (column == Column::Command) return 45;
    return page == Page::FunctionKey ? 12 : 16;
}

void DrawFunctionKeyFrame(const Session& session) {
    DrawPageFrame(session);
    DrawLabels("");
    DrawBottomLine(session);
}

void DrawAltFrame(const Session& session) {
    DrawPageFrame(session);
    PrintAt(kDefinitionsHeader, 0, 2, kDefinitionHeaderColumn, kHeaderAttribute);
    DrawLabels("ALT ");
    DrawBottomLine(session);
}

void DrawSlots(const Session& session, Page page) {
    const SlotTable& slots = session.file.slots;
    const std::size_t first = page == Page::FunctionKey ? 1 : 11;
    const auto definition_column = static_cast<std::int16_t>(FieldColumn(page, Column::Definition));
    const auto command_column = static_cast<std::int16_t>(FieldColumn(page, Column::Command));
    for (int k = 1; k <= 10; ++k) {
        const std::size_t slot = first + static_cast<std::size_t>(k) - 1;
        const auto row = static_cast<std::int16_t>(SlotRow(k));
        PrintAt(slots.definition[slot], 0, row, definition_column, kSlotAttribute);
        PrintAt(slots.command[slot], 0, row, command_column, kSlotAttribute);
    }
}

void DrawDefinitionsHeader() {
    PrintAt(kDefinitionsHeader, 0, 2, kDefinitionHeaderColumn, kHeaderAttribute);
}

void SwapColumnHeader(Page page, Column entered) {
    if (entered == Column::Command) {
        PrintAt(std::string(kDefinitionsHeader.size(), ' '), 0, 2, kDefinitionHeaderColumn, kHeaderAttribute);
        PrintAt(kCommandHeader, 0, 2, kCommandHeaderColumn, kHeaderAttribute);
    } else {
        PrintAt(std::string(kCommandHeader.size(), ' '), 0, 2, kCommandHeaderColumn, kHeaderAttribute);
        PrintAt(page == Page::Alt ? kAltDefinitionsHeader : kDefinitionsHeader, 0, 2, kDefinitionHeaderColumn,
                kHeaderAttribute);
    }
}

}  // namespace vx
