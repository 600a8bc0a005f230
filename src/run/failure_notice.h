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
// helps. `created` says
// whether the command line asked for the file to be created first (/NEW),
// which changes the hints for a missing file or name.
std::string FailureNotice(const Failure& failure, std::string_view path, bool created);

}  // namespace vx
