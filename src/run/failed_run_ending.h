// The ending of a run that failed or was broken off, after its report.
#pragma once

#include "screen/screen_context.h"

namespace vx {

// Files closed, "Hit any key to return to system" and one key when standard
// input and output are the console, the console restored.
void EndFailedRun(ScreenContext& screen);

}  // namespace vx
