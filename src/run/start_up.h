// The start of a run: the command line read from the command tail, the
// file named (and created first with /NEW), the function-key page drawn and
// loaded; or, for a command line too short to name a file, the command
// line error screen.
#pragma once

#include <string>
#include <string_view>

#include "session/session.h"
#include "base/state.h"

namespace vx {

// The command line: leading blanks removed, letters upper-cased, cut at a
// CR or a zero byte. With `keep_case`, the letters stay as typed.
std::string CommandLineFrom(std::string_view tail, bool keep_case = false);

// Joins argv[1..] with single blanks.
std::string CommandTailFrom(int argc, const char* const* argv);

// Where "/NEW" stands in the upper-cased command line as the switch that
// creates the file first, or npos: at the start of a word that holds no
// further slash.
std::size_t NewSwitchPosition(std::string_view file_name);

State StartUpSequence(Session& session);
State CommandLineErrorScreen(Session& session);

}  // namespace vx
