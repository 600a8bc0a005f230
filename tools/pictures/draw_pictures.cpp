// The README's pictures of the screens, drawn from the program's own video
// memory: each picture is a whole session on the scripted machine, which
// ends where its keys run out, leaving the screen as the program drew it.
//
//   valdrix_pictures --write DIR   draws the pictures into DIR
//   valdrix_pictures --check DIR   fails when those in DIR differ
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "run/program_flow.h"
#include "pc/scripted_platform.h"
#include "screen/key_text.h"
#include "tools/pictures/screen_svg.h"

namespace vx::pictures {

namespace {

// The report names the place of the failing statement, which follows the
// layout of the source; the pictures show this address in its place, so
// that moving code does not change them.
constexpr std::string_view kAddressStandIn = "1A2B:0A17";

#ifndef VALDRIX_SAMPLE_FILE
#error "VALDRIX_SAMPLE_FILE, the sample definition file, is given by the build"
#endif

constexpr KeyEvent kPageDown = kPageDownKey.Event();
constexpr KeyEvent kShiftF1 = kShiftF1Key.Event();
constexpr KeyEvent kF9 = kF9Key.Event();

struct Picture {
    const char* file;  // in the pictures directory
    const char* title;
    bool with_file;    // the menu file exists; otherwise its name names nothing
    std::vector<KeyEvent> keys;
};

std::vector<KeyEvent> Typed(std::vector<KeyEvent> keys, std::string_view text) {
    for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
    return keys;
}

std::vector<Picture> Pictures() {
    return {
        {"function_key_page.svg", "Valdrix: the function-key page, F1 to F10", true, {}},
        {"alt_page.svg", "Valdrix: the Alt page, ALT F1 to ALT F10", true, {kPageDown}},
        {"help_screen.svg", "Valdrix: the help screen", true, {kShiftF1}},
        {"field_entry.svg", "Valdrix: the definition of F9 being typed", true, Typed({kF9}, "Trade Wars 2002")},
        {"fatal_report.svg", "Valdrix: the report of a file that does not exist", false, {}},
    };
}

void UseAddressStandIn(VideoMemory& video) {
    constexpr std::string_view marker = " at address ";
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string text;
        for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(video.Char(row, column));
        const auto at = text.find(marker);
        if (at == std::string::npos) continue;
        const int first = static_cast<int>(at + marker.size()) + 1;
        for (std::size_t i = 0; i < kAddressStandIn.size() && first + static_cast<int>(i) <= kScreenColumns; ++i) {
            video.PutChar(VideoMemory::CellOffset(0, row, first + static_cast<int>(i)),
                          static_cast<std::uint8_t>(kAddressStandIn[i]));
        }
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pictures show the sample menu, as a user who copied it opens it.
std::string Draw(const Picture& picture, const std::string& dir, const std::string& sample) {
    const std::string path = dir + (picture.with_file ? "/SELVADON.DEF" : "/missing.def");
    if (picture.with_file) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << sample;
    }
    ScriptedPlatform machine;
    for (const KeyEvent& key : picture.keys) machine.Key(key);
    RunValdrix(machine, path);
    UseAddressStandIn(machine.video);
    return ScreenSvg(machine.video, machine.cursor[0], picture.title);
}

int Usage() {
    std::fprintf(stderr, "usage: valdrix_pictures --write DIR | --check DIR\n");
    return 2;
}

}  // namespace

int Main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const std::string_view mode = argv[1];
    const std::string pictures_dir = argv[2];
    if (mode != "--write" && mode != "--check") return Usage();

    std::string pattern = (std::filesystem::temp_directory_path() / "valdrix-pictures-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "valdrix_pictures: no scratch directory: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string scratch = pattern;
    const std::string sample = ReadFile(VALDRIX_SAMPLE_FILE);
    if (sample.empty()) {
        std::fprintf(stderr, "valdrix_pictures: cannot read the sample file %s\n", VALDRIX_SAMPLE_FILE);
        std::filesystem::remove(scratch);
        return 1;
    }
    std::vector<std::string> differing;
    bool failed = false;
    for (const Picture& picture : Pictures()) {
        const std::string svg = Draw(picture, scratch, sample);
        const std::string target = pictures_dir + "/" + picture.file;
        if (mode == "--check") {
            if (ReadFile(target) != svg) differing.push_back(target);
            continue;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << svg;
        out.close();
        if (!out) {
            std::fprintf(stderr, "valdrix_pictures: cannot write %s\n", target.c_str());
            failed = true;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    for (const std::string& target : differing) {
        std::fprintf(stderr, "valdrix_pictures: %s differs from what the program draws\n", target.c_str());
    }
    if (!differing.empty()) {
        std::fprintf(stderr, "valdrix_pictures: draw them again with: cmake --build build --target pictures\n");
        return 1;
    }
    return failed ? 1 : 0;
}

}  // namespace vx::pictures

int main(int argc, char** argv) { return vx::pictures::Main(argc, argv); }
