#include "terminal/windows_console_modes.h"

namespace vx {

void SaveConsoleModes(ConsoleModes& modes) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    modes.have_original = ::GetConsoleMode(modes.in, &modes.in_mode) && ::GetConsoleMode(modes.out, &modes.out_mode) &&
                          ::GetConsoleCursorInfo(modes.out, &modes.cursor) &&
                          ::GetConsoleScreenBufferInfo(modes.out, &info);
    modes.text_attribute = info.wAttributes;
    modes.input_code_page = ::GetConsoleCP();
    modes.output_code_page = ::GetConsoleOutputCP();
}

void EnterProgramModes(const ConsoleModes& modes) {
    if (!modes.have_original) return;
    // Key records one by one, no line editing or echo; Ctrl-C comes as a
    // key (or, where the console still raises it, through the control
    // handler); the window's size changes are reported. Quick edit and
    // insert mode stay as the user set them.
    const DWORD kept = modes.in_mode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    ::SetConsoleMode(modes.in, kept | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
}

void RestoreConsoleModes(const ConsoleModes& modes) {
    if (!modes.have_original) return;
    ::SetConsoleMode(modes.in, modes.in_mode | ENABLE_EXTENDED_FLAGS);
    ::SetConsoleMode(modes.in, modes.in_mode);
    ::SetConsoleMode(modes.out, modes.out_mode);
    ::SetConsoleCursorInfo(modes.out, &modes.cursor);
    ::SetConsoleTextAttribute(modes.out, modes.text_attribute);
    if (::GetConsoleCP() != modes.input_code_page) ::SetConsoleCP(modes.input_code_page);
    if (::GetConsoleOutputCP() != modes.output_code_page) ::SetConsoleOutputCP(modes.output_code_page);
}

}  // namespace vx
