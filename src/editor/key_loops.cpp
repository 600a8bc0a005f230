#include "editor/key_loops.h"

#include <cstddef>
#include <string>

#include "file/definition_file.h"
#include "editor/field_entry.h"
#include "editor/screens.h"
#include "screen/key_text.h"
#include "screen/keyboard.h"

namespace vx {

namespace {

// What distinguishes the four key loops: the page, the active column, the
// state TAB leads to, the page's paging key and where it leads. SHIFT F1
// records the loop's page as the help screen's origin.
struct KeyLoop {
    Page page;
    Column column;
    State tab_state;
    KeyText paging_key;
    State paging_state;
};

constexpr KeyLoop kFunctionKeyDefinitions{Page::FunctionKey, Column::Definition, State::FunctionKeyCommands,
                                          kPageDownKey, State::AltPageEntry};
constexpr KeyLoop kFunctionKeyCommands{Page::FunctionKey, Column::Command, State::FunctionKeyDefinitions,
                                       kPageDownKey, State::AltPageEntry};
// Faithful to the original: PageUp on the Alt page goes back through the
// whole start-up sequence, which reads the file again (edits not saved are
// dropped) and, with /NEW on the command line, first writes the template
// over it.
constexpr KeyLoop kAltDefinitions{Page::Alt, Column::Definition, State::AltCommands, kPageUpKey, State::StartUp};
constexpr KeyLoop kAltCommands{Page::Alt, Column::Command, State::AltDefinitions, kPageUpKey, State::StartUp};

// The function key number 1 to 10 of a key text, or 0 for any other key.
int FunctionKeyOf(KeyText key) {
    for (int number = 1; number <= 10; ++number) {
        if (key == FunctionKey(number)) return number;
    }
    return 0;
}

// Field entry for slot k (1 to 10) of the loop's page, in its active column.
void EditSlotField(Session& session, const KeyLoop& loop, int k) {
    SlotTable& slots = session.file.slots;
    const std::size_t slot = static_cast<std::size_t>(loop.page == Page::FunctionKey ? k : 10 + k);
    const bool definition = loop.column == Column::Definition;
    std::string& field = definition ? slots.definition[slot] : slots.command[slot];
    const std::string& backup = definition ? slots.definition_backup[slot] : slots.command_backup[slot];
    EditField(session.screen, field, backup, SlotRow(k), FieldColumn(loop.page, loop.column));
}

// Passes of one key loop until a key leaves it: each pass draws the slots,
// waits for a key and compares it in the fixed order ESC, TAB, the page's
// paging key, SHIFT F1, F1 to F10. Any other key only starts the next pass.
State RunKeyLoop(Session& session, const KeyLoop& loop) {
    for (;;) {
        DrawSlots(session, loop.page);
        if (loop.page == Page::FunctionKey && loop.column == Column::Definition) {
            DrawDefinitionsHeader(session.screen);
        }
        const KeyText key = PollUntilKey(session.screen);
        if (key == kEscKey) return State::Closing;
        if (key == kTabKey) {
            const Column entered = loop.column == Column::Definition ? Column::Command : Column::Definition;
            SwapColumnHeader(session.screen, loop.page, entered);
            return loop.tab_state;
        }
        if (key == loop.paging_key) return loop.paging_state;
        if (key == kShiftF1Key) {
            session.HelpOrigin = loop.page;
            return State::Help;
        }
        if (const int k = FunctionKeyOf(key)) EditSlotField(session, loop, k);
    }
}

}  // namespace

State FunctionKeyDefinitionLoop(Session& session) { return RunKeyLoop(session, kFunctionKeyDefinitions); }
State FunctionKeyCommandLoop(Session& session) { return RunKeyLoop(session, kFunctionKeyCommands); }
State AltDefinitionLoop(Session& session) { return RunKeyLoop(session, kAltDefinitions); }
State AltCommandLoop(Session& session) { return RunKeyLoop(session, kAltCommands); }

State EnterAltPage(Session& session) {
    DrawAltFrame(session);
    // Faithful to the original: entering a page reads the file again, so
    // edits made in memory since the last load are dropped.
    LoadDefinitionFile(session.screen.platform, session.file);
    return State::AltDefinitions;
}

}  // namespace vx
