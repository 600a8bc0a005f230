#include "file/windows_file_rewrite.h"

#include "file/windows_kept_copy.h"

namespace vx {

namespace {

bool Written(HANDLE h, std::string_view bytes) { return WriteWhole(h, bytes) && ::FlushFileBuffers(h); }

// A new file beside the old one with `bytes` in it, flushed; removed again
// unless it took the old one's place.
class NewFileBeside {
public:
    NewFileBeside(const std::string& path, std::string_view bytes) {
        const std::string stem = SiblingPath(path, LastComponentOf(path) + ".new-");
        for (unsigned attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
            const unsigned long long tag = ::GetTickCount64() * 7919u + ::GetCurrentProcessId() * 104729u + attempt;
            const std::wstring name = WideName(stem + std::to_string(tag % 1000000u));
            UniqueHandle h(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!h.is_open()) {
                if (::GetLastError() == ERROR_FILE_EXISTS) continue;
                return;
            }
            name_ = name;
            written_ = Written(h.get(), bytes);
        }
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    ~NewFileBeside() {
        if (!placed_ && !name_.empty()) ::DeleteFileW(name_.c_str());
    }
    bool Ready() const { return !name_.empty() && written_; }
    // Puts the new file in the place of `target`; false, with the old file
    // untouched, where that cannot be done.
    bool TakePlaceOf(const std::wstring& target) {
        placed_ = ::ReplaceFileW(target.c_str(), name_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                 nullptr) ||
                  ::MoveFileExW(name_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        return placed_;
    }

private:
    std::wstring name_;
    bool written_ = false;
    bool placed_ = false;
};

// The old bytes of a file rewritten in place, put back unless dropped.
class OldContent {
public:
    OldContent(HANDLE h, std::string bytes, bool whole) : h_(h), bytes_(std::move(bytes)), whole_(whole) {}
    OldContent(const OldContent&) = delete;
    OldContent& operator=(const OldContent&) = delete;
    ~OldContent() {
        if (!touched_ || !whole_) return;
        Written(h_, bytes_);
    }
    void Touch() { touched_ = true; }
    void Drop() { touched_ = false; }
    bool Whole() const { return whole_; }

private:
    HANDLE h_;
    std::string bytes_;
    bool whole_;
    bool touched_ = false;
};

void RewriteInPlace(Platform& machine, HANDLE h, std::string_view bytes, const std::string& path, std::string& kept,
                    const Where& where) {
    const auto raise = [&] { RaiseWin32Error(::GetLastError(), FileUse::Write, path, where); };
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) raise();
    std::string old;
    const bool whole = size.QuadPart <= kWindowsOldBytesHeld;
    if (whole && !ReadWhole(h, old)) raise();
    machine.CheckOutsideEnd();
    // The whole new content, flushed under a name of its own, before a
    // byte of the file changes.
    WindowsKeptCopy copy = KeepWindowsCopy(path, bytes);
    if (copy.error != 0) RaiseWin32Error(copy.error, FileUse::Write, path, where);
    struct CopyGuard {
        WindowsKeptCopy& copy;
        bool keep = false;
        ~CopyGuard() {
            if (!keep) RemoveWindowsCopy(copy);
        }
    } copy_guard{copy};
    OldContent guard(h, std::move(old), whole);
    // The new length first: a full disk fails here, before a byte changes.
    if (static_cast<long long>(bytes.size()) > size.QuadPart) {
        if (!SetLength(h, static_cast<long long>(bytes.size()))) {
            const DWORD error = ::GetLastError();
            SetLength(h, size.QuadPart);
            RaiseWin32Error(error, FileUse::Write, path, where);
        }
    }
    guard.Touch();
    // A file whose old bytes cannot be put back keeps its copy if the
    // rewrite fails from here on.
    if (!guard.Whole()) {
        copy_guard.keep = true;
        kept = copy.shown;
    }
    if (!Written(h, bytes)) raise();
    guard.Drop();
    copy_guard.keep = false;
    kept.clear();
}

}  // namespace

WindowsRewrite RewriteWindowsFile(Platform& machine, WindowsNamedFile& file, std::string_view bytes,
                                  const std::string& path, std::string& kept, const Where& where) {
    if (file.created) {
        // A new file: nothing to keep.
        if (!Written(file.handle.get(), bytes)) {
            const DWORD error = ::GetLastError();
            file.handle.reset();
            ::DeleteFileW(WideName(path).c_str());
            RaiseWin32Error(error, FileUse::Write, path, where);
        }
        return WindowsRewrite::NewFile;
    }
    machine.CheckOutsideEnd();
    if (!file.through_link && file.links <= 1) {
        NewFileBeside made(path, bytes);
        machine.CheckOutsideEnd();
        if (made.Ready()) {
            // The handle held would stand in the replacement's way; the
            // open file is given up for good only once it is replaced.
            UniqueHandle held = std::move(file.handle);
            held.reset();
            if (made.TakePlaceOf(WideName(path))) return WindowsRewrite::Replaced;
            WindowsNamedFile again;
            OpenWindowsFile(machine, path, FileUse::Write, again, where);
            file.handle = std::move(again.handle);
        }
    }
    RewriteInPlace(machine, file.handle.get(), bytes, path, kept, where);
    return WindowsRewrite::InPlace;
}

}  // namespace vx
