/*
 * The bytes go into a scratch file in the destination directory, are flushed, and the scratch file
 * is then renamed to the first free numbered name. When that fails beside the file, the same
 * sequence runs in the profile directory. The returned struct carries the outcome: a zero error
 * with the path in its shown field, which removal later uses to find the file.
 */
#include "file/windows_kept_copy.h"

#include <cstdlib>

#include "file/windows_file_names.h"

namespace vx {

namespace {

constexpr int kNumberedNames = 100;

// A new file `stem`.new-NNNNNN, written and flushed; its name, or empty
// with the system's error left.
std::wstring WrittenAside(const std::string& stem, std::string_view bytes) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long tag = ::GetTickCount64() * 7919u + ::GetCurrentProcessId() * 104729u + attempt;
        const std::wstring name = WideName(stem + ".new-" + std::to_string(tag % 1000000u));
        UniqueHandle h(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.is_open()) {
            // Only a name already in use is worth another number; other errors end the attempts.
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return {};
        }
        if (WriteWhole(h.get(), bytes) && ::FlushFileBuffers(h.get())) return name;
        // Closing and deleting may change the last error, so it is saved first. The handle was
        // opened without sharing, so it must be closed before the delete can succeed.
        const DWORD error = ::GetLastError();
        h.reset();
        ::DeleteFileW(name.c_str());
        ::SetLastError(error);
        return {};
    }
    return {};
}

// Whether anything has the name, a link that leads nowhere included.
bool Taken(const std::wstring& name) {
    // Only "file not found" counts as free; a name that cannot be examined, for example for lack
    // of access, counts as taken.
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

// The copy at `base` (the path of NAME.save): the first of NAME.save,
// NAME.save.1 ... not taken.
WindowsKeptCopy KeepAt(const std::string& base, std::string_view bytes) {
    WindowsKeptCopy copy;
    const std::wstring aside = WrittenAside(base, bytes);
    if (aside.empty()) {
        copy.error = ::GetLastError();
        return copy;
    }
    // Stands as the result if all the names, from .save through .save.99, are taken.
    copy.error = ERROR_FILE_EXISTS;
    for (int n = 0; n < kNumberedNames; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        const std::wstring wide = WideName(name);
        // Moved without replacing: a name taken meanwhile fails the move.
        if (!Taken(wide) && ::MoveFileExW(aside.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
            copy.error = 0;
            copy.shown = name;
            return copy;
        }
        if (!Taken(wide)) {
            copy.error = ::GetLastError();
            break;
        }
    }
    ::DeleteFileW(aside.c_str());
    return copy;
}

}  // namespace

WindowsKeptCopy KeepWindowsCopy(const std::string& path, std::string_view bytes, bool beside) {
    const std::string base = LastComponentOf(path) + ".save";
    WindowsKeptCopy copy;
    if (beside) {
        copy = KeepAt(SiblingPath(path, base), bytes);
        if (copy.error == 0) return copy;
    }
    for (const char* variable : {"USERPROFILE", "HOME"}) {
        const char* home = std::getenv(variable);
        // The first variable that is set and not empty decides; if keeping the copy there fails,
        // the next one is not tried.
        if (home != nullptr && *home != '\0') return KeepAt(JoinedPath(home, base), bytes);
    }
    // No profile directory was found. An error from the attempt beside the file is kept; without
    // one, zero would read as success.
    if (copy.error == 0) copy.error = ERROR_PATH_NOT_FOUND;
    return copy;
}

void RemoveWindowsCopy(WindowsKeptCopy& copy) {
    if (copy.shown.empty()) return;
    ::DeleteFileW(WideName(copy.shown).c_str());
    // Clearing the path makes a second call do nothing.
    copy.shown.clear();
}

}  // namespace vx
