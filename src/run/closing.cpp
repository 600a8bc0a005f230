#include "run/closing.h"

#include <string>

#include "base/field_rules.h"
#include "file/definition_file.h"
#include "run/program_end.h"
#include "editor/field_entry.h"
#include "editor/screens.h"
#include "screen/console.h"
#include "screen/frame.h"
#include "screen/placed_text.h"

namespace vx {

namespace {

constexpr std::string_view kTitlePrompt = " Enter A Menu Title: ";
constexpr std::string_view kClosingBar = "[ Closing Routine ]";
constexpr std::string_view kWritingMessage = " Writing Data To ";

// The frame both screens of the closing routine share, on a cleared screen.
void DrawClosingFrame(Session& session) {
    ClearScreen(session.screen);
    DrawBox(session.screen, {.row1 = 1, .column1 = 1, .row2 = 5, .column2 = kScreenColumns, .style = kDoubleLines,
                               .attribute = static_cast<std::int16_t>(session.frame_attribute)});
}

}  // namespace

State ClosingRoutine(Session& session) {
    ScreenContext& screen = session.screen;
    SlotTable& slots = session.file.slots;
    // The title screen: the menu title as loaded, and the prompt for a new one.
    DrawClosingFrame(session);
    PrintCentred(screen, "[ " + slots.menu_title + " ]", 1, session.banner_attribute);
    PrintAt(screen, kTitlePrompt, 0, 3, 5, kLabelAttribute);
    SetConsoleColor(screen, kTitleAnswerColour);
    LocateCursor(screen, 3, 26);
    std::string title = ReadAnswer(screen);
    // Faithful to the original: an empty answer keeps the menu title, so it
    // can never be made empty.
    slots.menu_title = AnsweredValue(std::move(title), slots.menu_title);

    // The writing screen, which stays on display once the program has ended.
    // Faithful to the original: the file is written even when nothing was
    // changed.
    DrawClosingFrame(session);
    PrintCentred(screen, kClosingBar, 1, session.banner_attribute);
    PrintCentred(screen, std::string(kWritingMessage) + session.file.FileName, 3, kLabelAttribute);
    WriteDefinitionFile(screen.platform, session.file, slots);
    LocateCursor(screen, 7, 1);
    SetConsoleColor(screen, kTextColour);
    return EndProgram(session);
}

}  // namespace vx
