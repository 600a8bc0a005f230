#include "editor/help.h"

#include <array>
#include <string_view>

#include "editor/screens.h"
#include "screen/console.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/placed_text.h"

namespace vx {

namespace {

constexpr std::string_view kHelpTitle = "[ Valdrix v1.0 Help Screen ]";
constexpr std::string_view kHelpPrompt = "[ Press Any Key To Continue ]";
constexpr int kHelpLineColumn = 22;

struct HelpLine {
    int row;
    std::string_view text;
};

// The key name fills the first ten characters, so every dash stands at
// column 32 and every description starts at column 35. Faithful to the
// original: the PageDown and PageUp lines say the opposite of what the keys
// do (PageDown goes to the Alt page, PageUp back to F1 - F10); the texts are
// the program's own and are kept as drawn.
constexpr std::array<HelpLine, 6> kHelpLines{{
    {3, "F1 - F10  -  Edit The Field You Chose"},
    {5, "PageDown  -  Edits The F1 - F10 Keys"},
    {7, "PageUp    -  Edits The ALT F1 - F10 Keys"},
    {9, "TAB       -  Moves From Definition & Command Line"},
    {11, "ESC       -  Saves The Data Loaded"},
    {13, "SHIFT F1  -  Displays This Help Screen"},
}};

}  // namespace

State ShowHelp(Session& session) {
    ScreenContext& screen = session.screen;
    ClearScreen(screen);
    DrawBox(screen, {.row1 = 1, .column1 = 1, .row2 = 15, .column2 = kScreenColumns, .style = kDoubleLines,
                       .attribute = static_cast<std::int16_t>(session.frame_attribute)});
    PrintCentred(screen, kHelpTitle, 1, session.banner_attribute);
    for (const HelpLine& line : kHelpLines) {
        PrintAt(screen, line.text, 0, static_cast<std::int16_t>(line.row), kHelpLineColumn, kLabelAttribute);
    }
    PrintCentred(screen, kHelpPrompt, 15, session.banner_attribute);
    // Any key leaves the help screen and does nothing else.
    PollUntilKey(screen);
    // Back to the page the help was called from, drawn and loaded afresh.
    // Faithful to the original: the way back to the function-key page is
    // the whole start-up sequence, so with /NEW on the command line the
    // template is written over the file again.
    return session.HelpOrigin == Page::FunctionKey ? State::StartUp : State::AltPageEntry;
}

}  // namespace vx
