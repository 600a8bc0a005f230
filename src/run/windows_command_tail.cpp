#include "run/windows_command_tail.h"

#include <windows.h>
#include <shellapi.h>

#include "run/wide_command_tail.h"

namespace vx {

std::string WindowsCommandTail() {
    const wchar_t* line = ::GetCommandLineW();
    if (line == nullptr) return {};
    const std::wstring_view wide(line);
    const std::u16string units(wide.begin(), wide.end());
    return CommandTailOfLine(units);
}

std::vector<std::string> WindowsCommandWords() {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (words == nullptr) return out;
    for (int i = 1; i < count; ++i) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
        if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, word.data(), size, nullptr, nullptr);
        if (!word.empty()) word.pop_back();  // the terminating zero
        out.push_back(std::move(word));
    }
    ::LocalFree(words);
    return out;
}

}  // namespace vx
