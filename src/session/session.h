// One run of the program, from its start to its end: everything the states
// share. The loop at the top (RunValdrix) holds it and hands it to each
// state; nothing of a run outlives it, so every run, and every test, starts
// from a fresh one.
#pragma once

#include <string>

#include "file/definition_file.h"
#include "base/page.h"
#include "pc/platform.h"
#include "screen/screen_context.h"

namespace vx {

struct Session {
    explicit Session(Platform& platform) : screen{platform} {}

    ScreenContext screen;
    DefinitionFile file;
    // The command tail as the operating system passed it: the program's
    // arguments joined by single blanks.
    std::string command_tail;
    // The frame attribute and the banner attribute, set at program start.
    int frame_attribute = 0;
    int banner_attribute = 0;
    // Where the help screen was called from, and so where it goes back to.
    Page HelpOrigin = Page::FunctionKey;
};

}  // namespace vx
