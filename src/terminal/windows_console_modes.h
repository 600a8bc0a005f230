// The console's settings as the run found them, and the program's own: the
// input read as key records (Ctrl-C not acted on by the console, size
// changes reported), everything else as found. What was found is put back
// on the way out: the input and output modes, the cursor's size and
// visibility, the code pages and the colour of written text.
#pragma once

#include <windows.h>

namespace vx {

struct ConsoleModes {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE out = INVALID_HANDLE_VALUE;
    bool have_original = false;
    DWORD in_mode = 0;
    DWORD out_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    UINT input_code_page = 0;
    UINT output_code_page = 0;
    WORD text_attribute = 0;
};

void SaveConsoleModes(ConsoleModes& modes);
void EnterProgramModes(const ConsoleModes& modes);
void RestoreConsoleModes(const ConsoleModes& modes);

}  // namespace vx
