// The ending of a run that failed or was broken off, after its report.
#pragma once

#include "screen/screen_context.h"

namespace vx {

// "Hit any key to return to system" and one key when standard input and
// output are the console, then the console restored. No file is open at
// this point (see the source).
void EndFailedRun(ScreenContext& screen);

}  // namespace vx
