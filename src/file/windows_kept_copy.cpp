#include "file/windows_kept_copy.h"

#include <cstdlib>

#include "file/windows_file_names.h"

namespace vx {

namespace {

constexpr int kNumberedNames = 100;

// A new file under a name of its own in `dir`, written and flushed; its
// name, or empty with the system's error left.
std::wstring WrittenAside(const std::string& dir, const std::string& base, std::string_view bytes) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long tag = ::GetTickCount64() * 7919u + ::GetCurrentProcessId() * 104729u + attempt;
        const std::wstring name = WideName(JoinedPath(dir, base + ".new-" + std::to_string(tag % 1000000u)));
        UniqueHandle h(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.is_open()) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return {};
        }
        if (WriteWhole(h.get(), bytes) && ::FlushFileBuffers(h.get())) return name;
        const DWORD error = ::GetLastError();
        h.reset();
        ::DeleteFileW(name.c_str());
        ::SetLastError(error);
        return {};
    }
    return {};
}

// The copy in `dir`: the first of NAME.save, NAME.save.1 ... not taken.
WindowsKeptCopy KeepIn(const std::string& dir, const std::string& base, std::string_view bytes) {
    WindowsKeptCopy copy;
    const std::wstring aside = WrittenAside(dir, base, bytes);
    if (aside.empty()) {
        copy.error = ::GetLastError();
        return copy;
    }
    for (int n = 0; n < kNumberedNames; ++n) {
        const std::string name = JoinedPath(dir, n == 0 ? base : base + "." + std::to_string(n));
        if (::MoveFileExW(aside.c_str(), WideName(name).c_str(), MOVEFILE_WRITE_THROUGH)) {
            copy.shown = name;
            return copy;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            copy.error = error;
            break;
        }
        copy.error = error;
    }
    ::DeleteFileW(aside.c_str());
    return copy;
}

}  // namespace

WindowsKeptCopy KeepWindowsCopy(const std::string& path, std::string_view bytes, bool beside) {
    const std::string base = LastComponentOf(path) + ".save";
    WindowsKeptCopy copy;
    if (beside) {
        copy = KeepIn(DirectoryOf(path), base, bytes);
        if (copy.error == 0) return copy;
    }
    for (const char* variable : {"USERPROFILE", "HOME"}) {
        const char* home = std::getenv(variable);
        if (home != nullptr && *home != '\0') return KeepIn(home, base, bytes);
    }
    if (copy.error == 0) copy.error = ERROR_PATH_NOT_FOUND;
    return copy;
}

void RemoveWindowsCopy(WindowsKeptCopy& copy) {
    if (copy.shown.empty()) return;
    ::DeleteFileW(WideName(copy.shown).c_str());
    copy.shown.clear();
}

}  // namespace vx
