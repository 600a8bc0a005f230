#include "file/windows_kept_copy.h"

#include <cstdlib>

#include "file/windows_file_names.h"

namespace vx {

namespace {

constexpr int kNumberedNames = 100;

bool NameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// A new file `base`.new-XXXXXXXXXXXX in `dir`, written and flushed; not
// open, with the system's error left, on a failure.
UniqueHandle WrittenAside(WindowsFileCalls& calls, HANDLE dir, const std::string& base, std::string_view bytes,
                          CreationSecurity& security) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        UniqueHandle h(CreateWithRights(calls, dir, WideName(base + ".new-" + RandomTag()),
                                        GENERIC_READ | GENERIC_WRITE | DELETE, FILE_ATTRIBUTE_NORMAL, security));
        if (!h.is_open()) {
            if (NameTaken(::GetLastError())) continue;
            return {};
        }
        if (WriteWhole(h.get(), bytes) && calls.Flush(h.get())) return h;
        const DWORD error = ::GetLastError();
        calls.Remove(h.get());
        h.reset();
        ::SetLastError(error);
        return {};
    }
    return {};
}

// The copy in `dir`: the first of NAME.save, NAME.save.1 ... not taken;
// `shown_base` is the path a message shows for NAME.save.
WindowsKeptCopy KeepIn(WindowsFileCalls& calls, HANDLE dir, const std::string& base, const std::string& shown_base,
                       std::string_view bytes, CreationSecurity& security) {
    WindowsKeptCopy copy;
    UniqueHandle aside = WrittenAside(calls, dir, base, bytes, security);
    if (!aside.is_open()) {
        copy.error = ::GetLastError();
        return copy;
    }
    copy.error = ERROR_FILE_EXISTS;
    for (int n = 0; n < kNumberedNames; ++n) {
        const std::string suffix = n == 0 ? "" : "." + std::to_string(n);
        // Named without replacing: a name taken, even meanwhile, fails it.
        if (calls.RenameIn(aside.get(), dir, WideName(base + suffix), false)) {
            copy.error = 0;
            copy.shown = shown_base + suffix;
            copy.handle = std::move(aside);
            return copy;
        }
        const DWORD error = ::GetLastError();
        if (!NameTaken(error)) {
            copy.error = error;
            break;
        }
    }
    calls.Remove(aside.get());
    return copy;
}

}  // namespace

WindowsKeptCopy KeepWindowsCopy(WindowsFileCalls& calls, const std::string& path, std::string_view bytes,
                                const WindowsFileRights& rights, HANDLE beside) {
    const std::string base = LastComponentOf(path) + ".save";
    CreationSecurity security(rights, CreatedAs::Copy);
    WindowsKeptCopy copy;
    if (beside != INVALID_HANDLE_VALUE) {
        copy = KeepIn(calls, beside, base, SiblingPath(path, base), bytes, security);
        if (copy.error == 0) return copy;
    }
    for (const char* variable : {"USERPROFILE", "HOME"}) {
        const char* home = std::getenv(variable);
        if (home == nullptr || *home == '\0') continue;
        UniqueHandle dir(calls.OpenPath(WideName(home), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS));
        if (!dir.is_open()) return {::GetLastError(), {}, {}};
        return KeepIn(calls, dir.get(), base, JoinedPath(home, base), bytes, security);
    }
    if (copy.error == 0) copy.error = ERROR_PATH_NOT_FOUND;
    return copy;
}

void RemoveWindowsCopy(WindowsFileCalls& calls, WindowsKeptCopy& copy) {
    if (copy.handle.is_open()) calls.Remove(copy.handle.get());
    copy.handle.reset();
    copy.shown.clear();
}

}  // namespace vx
