#include "file/windows_kept_copy.h"

#include <cstdlib>

#include "file/windows_file_names.h"

namespace vx {

namespace {

constexpr int kNumberedNames = 100;

bool NameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// Whether names may be given and taken away in the place now.
bool NamesFollow(WindowsFileCalls& calls, const WindowsCopyPlace& place) {
    return NamesFollowTheDirectory(calls, place.dir, place.dir_path, place.identity);
}

// Lets a new file go: removed where names follow its directory, else
// emptied (a removal would act on whatever is at the path).
void LetGo(WindowsFileCalls& calls, HANDLE h, const WindowsCopyPlace& place) {
    if (NamesFollow(calls, place)) {
        calls.Remove(h);
    } else {
        SetLength(h, 0);
    }
}

// A new file `base`.new-XXXXXXXXXXXX in the place, written and flushed;
// not open, with the system's error left, on a failure.
UniqueHandle WrittenAside(WindowsFileCalls& calls, const WindowsCopyPlace& place, const std::string& base,
                          std::string_view bytes, CreationSecurity& security) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        UniqueHandle h(CreateWithRights(calls, place.dir, WideName(base + ".new-" + RandomTag()),
                                        GENERIC_READ | GENERIC_WRITE | DELETE, FILE_ATTRIBUTE_NORMAL, security));
        if (!h.is_open()) {
            if (NameTaken(::GetLastError())) continue;
            return {};
        }
        if (WriteWhole(h.get(), bytes) && calls.Flush(h.get())) return h;
        const DWORD error = ::GetLastError();
        LetGo(calls, h.get(), place);
        h.reset();
        ::SetLastError(error);
        return {};
    }
    return {};
}

// The copy in the place: the first of NAME.save, NAME.save.1 ... not
// taken; `shown_base` is the path a message shows for NAME.save.
WindowsKeptCopy KeepIn(WindowsFileCalls& calls, const WindowsCopyPlace& place, const std::string& base,
                       const std::string& shown_base, std::string_view bytes, CreationSecurity& security) {
    WindowsKeptCopy copy;
    // Only where the path leads: the copy is then where the message says.
    if (!PathLeadsTo(calls, place.dir_path, place.identity)) {
        copy.error = ERROR_PATH_NOT_FOUND;
        return copy;
    }
    UniqueHandle aside = WrittenAside(calls, place, base, bytes, security);
    if (!aside.is_open()) {
        copy.error = ::GetLastError();
        return copy;
    }
    copy.error = ERROR_FILE_EXISTS;
    for (int n = 0; n < kNumberedNames; ++n) {
        if (!NamesFollow(calls, place)) {
            copy.error = ERROR_PATH_NOT_FOUND;
            break;
        }
        const std::string suffix = n == 0 ? "" : "." + std::to_string(n);
        // Named without replacing: a name taken, even meanwhile, fails it.
        if (calls.RenameIn(aside.get(), place.dir, WideName(base + suffix), false)) {
            copy.error = 0;
            copy.shown = shown_base + suffix;
            copy.handle = std::move(aside);
            copy.place = place;
            return copy;
        }
        const DWORD error = ::GetLastError();
        if (!NameTaken(error)) {
            copy.error = error;
            break;
        }
    }
    LetGo(calls, aside.get(), place);
    return copy;
}

}  // namespace

WindowsKeptCopy KeepWindowsCopy(WindowsFileCalls& calls, const std::string& path, std::string_view bytes,
                                const WindowsFileRights& rights, const WindowsCopyPlace* beside) {
    const std::string base = LastComponentOf(path) + ".save";
    CreationSecurity security(rights, CreatedAs::Copy);
    WindowsKeptCopy copy;
    if (beside != nullptr) {
        copy = KeepIn(calls, *beside, base, SiblingPath(path, base), bytes, security);
        if (copy.error == 0) return copy;
    }
    for (const char* variable : {"USERPROFILE", "HOME"}) {
        const char* home = std::getenv(variable);
        if (home == nullptr || *home == '\0') continue;
        const std::string shown = JoinedPath(home, base);
        WindowsCopyPlace place;
        std::wstring name;
        UniqueHandle dir;
        if (SplitFullPath(shown, place.dir_path, name)) dir = OpenDirectory(calls, place.dir_path, place.identity);
        if (!dir.is_open()) {
            copy.error = ERROR_PATH_NOT_FOUND;
            return copy;
        }
        place.dir = dir.get();
        copy = KeepIn(calls, place, base, shown, bytes, security);
        if (copy.error == 0) copy.own_dir = std::move(dir);
        return copy;
    }
    if (copy.error == 0) copy.error = ERROR_PATH_NOT_FOUND;
    return copy;
}

void RemoveWindowsCopy(WindowsFileCalls& calls, WindowsKeptCopy& copy) {
    if (copy.handle.is_open() && NamesFollow(calls, copy.place)) {
        calls.Remove(copy.handle.get());
    }
    copy.handle.reset();
    copy.own_dir.reset();
    copy.shown.clear();
}

}  // namespace vx
