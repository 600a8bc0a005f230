#include "run/usage_and_version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef VALDRIX_VERSION
#error "VALDRIX_VERSION is given by the build"
#endif

namespace vx {

namespace {

// The pieces of the usage text both systems print.
constexpr std::string_view kSynopsisAndOptions =
    "Usage: valdrix [/NEW] FILE\n"
    "       valdrix --help\n"
    "       valdrix --version\n"
    "       valdrix --print [--json] FILE\n"
    "       valdrix --check [--verbose] FILE...\n"
    "       valdrix --set FIELD=TEXT [--set FIELD=TEXT ...] FILE\n"
    "       valdrix --apply FILE < CHANGES.json\n"
    "\n"
    "To leave without saving: press a field key (F1 to F10), then Ctrl-C, then\n"
    "any key. ESC asks for the menu title, saves FILE and ends.\n"
    "\n"
    "Edit FILE, the menu definition file of a bulletin-board host: what each of\n"
    "the function keys F1 to F10 and ALT F1 to ALT F10 shows and what it runs.\n"
    "\n"
    "  /NEW       write the new-file template to FILE first, then edit it; an\n"
    "             existing FILE that held anything else is kept in FILE.save\n"
    "  --help     print this text and end\n"
    "  --version  print the version and end\n"
    "\n";

constexpr std::string_view kScriptOptions =
    " FILE is read and saved as the editor does:\n"
    "  --print FILE         print the menu: the title, then each key with its\n"
    "                       definition and its command line\n"
    "  --print --json FILE  the same as one JSON object\n"
    "  --check FILE...      say which files do not load, and where (with\n"
    "                       --verbose, the good ones too)\n"
    "  --set FIELD=TEXT     set a field and save FILE; FIELD is title, or a key\n"
    "                       (F1 to F10, ALT F1 to ALT F10) with .definition or\n"
    "                       .command; several --set are saved together\n"
    "  --apply FILE         set the fields given in the JSON form on standard\n"
    "                       input and save FILE\n"
    "A value set is one the editor's field entry could give: at most 255\n"
    "characters, none of the control characters it refuses, no field emptied.\n"
    "\n"
    "Examples:\n";

constexpr std::string_view kApplyExample = "  valdrix --print --json MAIN.DEF | valdrix --apply NODE2.DEF\n\n";

constexpr std::string_view kErrorStatus =
    "  1  an error: the screen's report, then one line on standard error that\n"
    "     names the file and the error; also no ";

constexpr std::string_view kOtherStatuses =
    " to run on, and\n"
    "     --help or --version unable to write its text; for scripts, a file\n"
    "     that does not load, a value refused, a save that failed\n"
    "  2  no file named on the command line; for scripts, a command line not\n"
    "     understood\n";

#ifndef _WIN32
constexpr std::string_view kUsage[] = {
    kSynopsisAndOptions,
    "For scripts, with no terminal;",
    kScriptOptions,
    "  valdrix --check /srv/bbs/menus/*.DEF\n"
    "  valdrix --set 'title=Node 2' --set 'ALT F2.command=EDIT.EXE /N2' NODE2.DEF\n",
    kApplyExample,
    "The editor's keys are explained in the manual page (man valdrix) and, while\n"
    "it runs, on its help screen (SHIFT F1). Ctrl-C breaks off the run while a\n"
    "field or the menu title is typed, and nothing is saved. The editor needs a\n"
    "terminal of at least 80 x 24; on a smaller one, Ctrl-C leaves without\n"
    "saving.\n"
    "\n"
    "Exit status:\n"
    "  0  the file was saved, or the run was broken off (Ctrl-C), hung up or\n"
    "     terminated\n",
    kErrorStatus,
    "terminal",
    kOtherStatuses,
    "\n"
    "Environment:\n"
    "  TERM                    the terminal type, looked up in terminfo\n"
    "  ESCDELAY                milliseconds within which the bytes after an ESC\n"
    "                          are taken as one key (default 25)\n"
    "  NO_COLOR                when set and not empty, no colours\n"
    "  LC_ALL, LC_CTYPE, LANG  the character set; with UTF-8 the PC's glyphs\n",
};
#else
// valdrix.exe runs in the Windows console: no terminal type, no locale,
// and the manual is the text file beside it.
constexpr std::string_view kUsage[] = {
    kSynopsisAndOptions,
    "For scripts, with no console;",
    kScriptOptions,
    "  valdrix --check MENUS\\MAIN.DEF MENUS\\NODE2.DEF\n"
    "  valdrix --set \"title=Node 2\" --set \"ALT F2.command=EDIT.EXE /N2\" NODE2.DEF\n",
    kApplyExample,
    "The editor's keys are explained in the manual, valdrix.txt beside\n"
    "valdrix.exe, and, while it runs, on its help screen (SHIFT F1). Ctrl-C or\n"
    "Ctrl-Break breaks off the run while a field or the menu title is typed,\n"
    "and nothing is saved. The editor runs in a console window (Command Prompt,\n"
    "PowerShell, Windows Terminal) of at least 80 x 24; in a smaller one,\n"
    "Ctrl-C or Ctrl-Break leaves without saving.\n"
    "\n"
    "Edits not saved when the console window is closed, the user logs off or\n"
    "Windows shuts down, or when the save fails, are kept in FILE.save beside\n"
    "FILE (FILE.save.1, .2 ... when taken), else in %USERPROFILE%\\NAME.save.\n"
    "\n"
    "Exit status:\n"
    "  0  the file was saved, or the run was broken off (Ctrl-C, Ctrl-Break)\n",
    kErrorStatus,
    "console",
    kOtherStatuses,
};
#endif

constexpr std::string_view kUsageLine = "valdrix: usage: valdrix [/NEW] FILE (valdrix --help for more)";

}  // namespace

bool NameExists(const char* name) {
    struct stat status;
#ifdef _WIN32
    // The Windows C library has no lstat: there a link that leads nowhere
    // counts as absent.
    return ::stat(name, &status) == 0 || errno != ENOENT;
#else
    return ::lstat(name, &status) == 0 || errno != ENOENT;
#endif
}

std::string_view ProgramVersion() { return VALDRIX_VERSION; }

std::string VersionText() { return "valdrix " + std::string(ProgramVersion()) + "\n"; }

std::string UsageText() {
    std::string text;
    for (const std::string_view piece : kUsage) text += piece;
    return text;
}

std::string_view UsageLine() { return kUsageLine; }

Information InformationAsked(int argc, const char* const* argv) {
    if (argc != 2) return Information::None;
    const std::string_view argument = argv[1];
    Information asked = Information::None;
    if (argument == "--help") asked = Information::Usage;
    if (argument == "--version") asked = Information::Version;
    if (asked != Information::None && NameExists(argv[1])) return Information::None;
    return asked;
}

int PrintInformation(Information information) {
    const std::string text = information == Information::Version ? VersionText() : UsageText();
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    int error = written ? 0 : errno;
    if (std::fflush(stdout) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "valdrix: cannot write to standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return 1;
}

}  // namespace vx
