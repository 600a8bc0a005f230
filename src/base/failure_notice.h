// The line on standard error that tells the shell why a run failed: the
// screen's report names the error by number and place, for whoever watched
// it; this line names the file and the error in words, for a script, a log
// or a user whose terminal has already been cleared.
#pragma once

#include <string>
#include <string_view>

#include "base/error_report.h"

namespace vx {

// "valdrix: menu.def: File not found (error 53); /NEW creates a new file":
// the file's name as typed (`path`, its control bytes made visible), the
// error's text and number, and why where the failure says so ("Disk full
// (error 61); no place for a safety copy: ..."), else a hint where one
// helps. `created` says whether the command line asked for the file to be
// created first (/NEW), which changes the hints for a missing file or name.
std::string FailureNotice(const Failure& failure, std::string_view path, bool created);

// The same line for a run that reads or changes a file it never creates
// (the script face): the hints that speak of /NEW are left out.
std::string FileFailureNotice(const Failure& failure, std::string_view path);

// What went wrong with a file, for a line that names it: "Input past end
// of file (error 62); a definition file has 41 lines, each ended by CR LF"
// (the hints about the file's lines, none about /NEW).
std::string FileErrorText(int error);

}  // namespace vx
