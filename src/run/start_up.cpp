#include "run/start_up.h"

#include "file/definition_file.h"
#include "run/program_end.h"
#include "editor/screens.h"
#include "screen/console.h"

namespace vx {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::string CommandLineFrom(std::string_view tail, bool keep_case) {
    const auto end = tail.find_first_of(std::string_view("\r\0", 2));
    if (end != std::string_view::npos) tail = tail.substr(0, end);
    const auto start = tail.find_first_not_of(' ');
    std::string line(start == std::string_view::npos ? std::string_view() : tail.substr(start));
    if (!keep_case) {
        for (char& c : line) {
            if (IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return line;
}

std::string CommandTailFrom(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::size_t NewSwitchPosition(std::string_view file_name) {
    // "/NEW" switches to creating where it starts the command line or a
    // word of it. Inside a path ("/srv/bbs/new/menu.def") it is part of a
    // directory's name, and a word that starts with it and holds a further
    // slash ("/newdir/menu.def") is an absolute path: taking either for the
    // switch would write the template over another file.
    for (auto at = file_name.find("/NEW"); at != std::string_view::npos; at = file_name.find("/NEW", at + 1)) {
        if (at != 0 && file_name[at - 1] != ' ') continue;
        const std::string_view word = file_name.substr(at, file_name.find(' ', at) - at);
        if (word.find('/', 1) == std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

State StartUpSequence(Session& session) {
    DefinitionFile& file = session.file;
    const std::string command_line = CommandLineFrom(session.command_tail);
    // Faithful to the original: a command line of fewer than three
    // characters names no file, so a name of one or two characters cannot
    // be edited.
    if (command_line.size() < 3) return State::CommandLineError;
    file.FileName = command_line;
    file.path = CommandLineFrom(session.command_tail, true);
    const auto at = NewSwitchPosition(file.FileName);
    if (at != std::string::npos) {
        // Faithful to the original: the name starts five characters after
        // the start of "/NEW", so the one character after the switch is
        // dropped whatever it is: "/NEWMENU.DEF" names ENU.DEF, and "/NEW"
        // at the end of the line leaves no name at all.
        const std::size_t from = at + 5;
        file.FileName = from < file.FileName.size() ? file.FileName.substr(from) : std::string();
        file.path = from < file.path.size() ? file.path.substr(from) : std::string();
    }
    // Blanks at the end of the name are not part of the path.
    const auto last = file.path.find_last_not_of(' ');
    file.path.erase(last == std::string::npos ? 0 : last + 1);
    if (at != std::string::npos) WriteDefinitionFile(session.screen.platform, file, NewFileTemplate());
    DrawFunctionKeyFrame(session);
    LoadDefinitionFile(session.screen.platform, file);
    return State::FunctionKeyDefinitions;
}

State CommandLineErrorScreen(Session& session) {
    ScreenContext& screen = session.screen;
    ClearScreen(screen);
    Beep(screen);
    SetConsoleColor(screen, kTextColour);
    // Faithful to the original: the texts are the program's own and are
    // kept as drawn, "definiton" and the blank after SELVADON.DEF included;
    // the cursor is left at the start of the last text row, not below it.
    PrintLine(screen, "");
    PrintLine(screen, " Valdrix v1.0 Command Line Error!");
    PrintLine(screen, "");
    PrintLine(screen, " To Run Valdrix You Must Pass It A Filename. example:");
    PrintLine(screen, "");
    PrintLine(screen, " Valdrix /NEW SELVADON.DEF ");
    PrintLine(screen, "");
    PrintLine(screen, " /NEW is a parameter you pass if you are creating a new definiton file");
    PrintLine(screen, "");
    PrintLine(screen, " SELVADON.DEF Is A Sample Definition File");
    LocateCursor(screen, 10, 1);
    return EndProgram(session);
}

}  // namespace vx
