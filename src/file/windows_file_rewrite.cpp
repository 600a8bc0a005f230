#include "file/windows_file_rewrite.h"

#include <initializer_list>

#include "file/windows_file_rights.h"
#include "file/windows_kept_copy.h"

namespace vx {

namespace {

bool Written(WindowsFileCalls& calls, HANDLE h, std::string_view bytes) {
    return WriteWhole(h, bytes) && calls.Flush(h);
}

// The attributes a new file is made with, as the old one has them.
constexpr DWORD kPlainAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file beside the old one (NAME.new-XXXXXXXXXXXX in the directory
// held) with `bytes` in it, made with the old one's owner, DACL, plain
// attributes and creation time, and flushed; removed again unless it took
// the old one's place.
class NewFileBeside {
public:
    NewFileBeside(WindowsFileCalls& calls, const WindowsNamedFile& file, const WindowsFileRights& rights,
                  std::string_view bytes)
        : calls_(calls), file_(file), dir_(file.dir), security_(rights, CreatedAs::NewFile) {
        DWORD attributes = file.attributes & kPlainAttributes;
        if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
        for (unsigned attempt = 0; attempt < 100 && !handle_.is_open(); ++attempt) {
            const std::string tag = RandomTag();
            const std::wstring name = file.name + L".new-" + WideName(tag);
            handle_.reset(CreateWithRights(calls, dir_, name,
                                           GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | FILE_WRITE_ATTRIBUTES,
                                           attributes, security_));
            if (!handle_.is_open()) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
                return;
            }
            name_ = name;
            tag_ = tag;
        }
        if (!handle_.is_open() || !IdentityOfHandle(handle_.get(), identity_)) return;
        // ReplaceFileW keeps the old file's creation time, a rename the new
        // file's: the new one has the old one's from the start.
        FILE_BASIC_INFO basic{};
        basic.CreationTime.QuadPart = static_cast<LONGLONG>(file.born);
        ::SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic);
        written_ = Written(calls, handle_.get(), bytes);
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    // Removed where names follow the directory, else emptied (a removal
    // would act on whatever is at the path).
    ~NewFileBeside() {
        if (placed_ || kept_ || !Reopened()) return;
        if (NamesFollowTheDirectory(calls_, dir_, file_.dir_path, file_.directory)) {
            calls_.Remove(handle_.get());
        } else {
            SetLength(handle_.get(), 0);
        }
    }
    bool Ready() const { return written_; }
    const WindowsFileIdentity& Identity() const { return identity_; }
    // Whether the new file renamed over the old one (open as `old`, with
    // `attributes` and `rights`) would lose nothing the old one had.
    bool KeepsWhatTheFileWas(HANDLE old, DWORD attributes, const WindowsFileRights& rights) {
        return security_.Faithful() && NothingARenameWouldDrop(calls_, old, attributes) &&
               SameOwner(RightsOf(handle_.get()), rights);
    }
    // Lets the new file go: ReplaceFileW opens it shared with no one. What
    // it grants is the old file's already, so the moment it is not held
    // shows its bytes to no one else.
    void Close() { handle_.reset(); }
    // ReplaceFileW, by the names in the path's directory.
    bool ReplaceByName() {
        placed_ = calls_.Replace(file_.dir_path + file_.name, file_.dir_path + name_);
        return placed_;
    }
    // The new file renamed over the old one in the directory held, where
    // names follow it.
    bool RenameOver() {
        placed_ = Reopened() && NamesFollowTheDirectory(calls_, dir_, file_.dir_path, file_.directory) &&
                  calls_.RenameIn(handle_.get(), dir_, file_.name, true);
        return placed_;
    }
    // Leaves the new file where it is, holding the only whole content there
    // is; its path, as a message shows it.
    std::string Keep(const std::string& path) {
        kept_ = true;
        return SiblingPath(path, LastComponentOf(path) + ".new-" + tag_);
    }

private:
    // The new file open (again: by its name in the directory held), while
    // that name still leads to it.
    bool Reopened() {
        if (!handle_.is_open() && !name_.empty()) {
            handle_ = ReopenIn(calls_, dir_, name_, identity_, DELETE | FILE_WRITE_DATA, FILE_OPEN_REPARSE_POINT);
        }
        return handle_.is_open();
    }

    WindowsFileCalls& calls_;
    const WindowsNamedFile& file_;
    HANDLE dir_;
    CreationSecurity security_;
    UniqueHandle handle_;
    std::wstring name_;
    std::string tag_;
    WindowsFileIdentity identity_;
    bool written_ = false;
    bool placed_ = false;
    bool kept_ = false;
};

// The old bytes of a file rewritten in place, put back unless dropped.
class OldContent {
public:
    OldContent(WindowsFileCalls& calls, HANDLE h, std::string bytes, bool whole)
        : calls_(calls), h_(h), bytes_(std::move(bytes)), whole_(whole) {}
    OldContent(const OldContent&) = delete;
    OldContent& operator=(const OldContent&) = delete;
    ~OldContent() {
        if (!touched_ || !whole_) return;
        Written(calls_, h_, bytes_);
    }
    void Touch() { touched_ = true; }
    void Drop() { touched_ = false; }
    bool Whole() const { return whole_; }

private:
    WindowsFileCalls& calls_;
    HANDLE h_;
    std::string bytes_;
    bool whole_;
    bool touched_ = false;
};

void RewriteInPlace(Platform& machine, WindowsFileCalls& calls, const WindowsNamedFile& file,
                    const WindowsFileRights& rights, std::string_view bytes, const std::string& path,
                    std::string& kept, const Where& where) {
    const HANDLE h = file.handle.get();
    const auto raise = [&] { RaiseWin32Error(::GetLastError(), FileUse::Write, path, where); };
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) raise();
    std::string old;
    const bool whole = size.QuadPart <= kWindowsOldBytesHeld;
    if (whole && !ReadWhole(h, old)) raise();
    machine.CheckOutsideEnd();
    // The whole new content, flushed under a name of its own beside the
    // file, before a byte of the file changes.
    const WindowsCopyPlace beside{file.dir, file.dir_path, file.directory};
    WindowsKeptCopy copy = KeepWindowsCopy(calls, path, bytes, rights, &beside);
    if (copy.error != 0) RaiseWin32Error(copy.error, FileUse::Write, path, where);
    struct CopyGuard {
        WindowsFileCalls& calls;
        WindowsKeptCopy& copy;
        bool keep = false;
        ~CopyGuard() {
            if (!keep) RemoveWindowsCopy(calls, copy);
        }
    } copy_guard{calls, copy};
    OldContent guard(calls, h, std::move(old), whole);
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
    if (!Written(calls, h, bytes)) raise();
    guard.Drop();
    copy_guard.keep = false;
    kept.clear();
}

// Whether the file may be put out of its place by a new one: not through
// a link, not a file of other names (those stay with the file loaded), and
// a file that may be removed (the grants, or another program holding it
// open without delete sharing, may forbid it; a new file made then could
// not be removed either).
bool MayBeReplaced(WindowsFileCalls& calls, const WindowsNamedFile& file) {
    if (file.through_link || (file.links > 1 && file.the_one_loaded)) return false;
    return ReopenIn(calls, file.dir, file.name, file.identity, DELETE).is_open();
}

// The identity of the file at the name now, when it is one of `expected`.
WindowsFileIdentity IdentityAtName(WindowsFileCalls& calls, const WindowsNamedFile& file,
                                   std::initializer_list<WindowsFileIdentity> expected) {
    UniqueHandle h(calls.OpenIn(file.dir, file.name, FILE_READ_ATTRIBUTES, kWindowsSharing, FILE_OPEN,
                                FILE_NON_DIRECTORY_FILE, 0, nullptr));
    WindowsFileIdentity now;
    if (!h.is_open() || !IdentityOfHandle(h.get(), now)) return {};
    for (const WindowsFileIdentity& one : expected) {
        if (now == one) return now;
    }
    return {};
}

}  // namespace

WindowsRewritten RewriteWindowsFile(Platform& machine, WindowsFileCalls& calls, WindowsNamedFile& file,
                                    std::string_view bytes, const std::string& path, std::string& kept,
                                    const Where& where) {
    if (file.created) {
        // A new file: nothing to keep.
        if (!Written(calls, file.handle.get(), bytes)) {
            const DWORD error = ::GetLastError();
            if (NamesFollowTheDirectory(calls, file.dir, file.dir_path, file.directory)) {
                calls.Remove(file.handle.get());
            } else {
                SetLength(file.handle.get(), 0);
            }
            file.handle.reset();
            RaiseWin32Error(error, FileUse::Write, path, where);
        }
        return {WindowsRewrite::NewFile, file.identity};
    }
    machine.CheckOutsideEnd();
    const WindowsFileRights rights = RightsOf(file.handle.get());
    if (MayBeReplaced(calls, file)) {
        NewFileBeside made(calls, file, rights, bytes);
        machine.CheckOutsideEnd();
        const bool keeps = made.Ready() && made.KeepsWhatTheFileWas(file.handle.get(), file.attributes, rights);
        // ReplaceFileW goes by the path: only while the path still leads to
        // the directory held. The rename goes in the directory held, where
        // names follow it. A directory moved meanwhile where they do not
        // leaves the rewrite in place, through the handle held.
        const bool by_path = made.Ready() && StillLeadsToTheDirectory(calls, file);
        if (by_path || (keeps && NamesFollowTheDirectory(calls, file.dir, file.dir_path, file.directory))) {
            // The handle held would stand in the replacement's way; if the
            // file is not replaced after all, it is opened again in the
            // directory held, and only if it is still the same file.
            file.handle.reset();
            made.Close();
            if (by_path) {
                if (made.ReplaceByName()) {
                    return {WindowsRewrite::Replaced,
                            IdentityAtName(calls, file, {made.Identity(), file.identity})};
                }
                // Without a backup name, this failure has removed the old
                // file already: the new one is all there is.
                if (::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                    if (made.RenameOver()) return {WindowsRewrite::Replaced, made.Identity()};
                    kept = made.Keep(path);
                    RaiseWin32Error(ERROR_UNABLE_TO_MOVE_REPLACEMENT, FileUse::Write, path, where);
                }
            }
            if (keeps && made.RenameOver()) return {WindowsRewrite::Replaced, made.Identity()};
            file.handle = ReopenIn(calls, file.dir, file.name, file.identity, GENERIC_READ | GENERIC_WRITE);
            // Gone, or another file at the name meanwhile: nothing is
            // written.
            if (!file.handle.is_open()) Raise(ErrorNumber::PathFileAccessError, where);
        }
    }
    // A file at the name that is not the one loaded is never written in
    // place.
    if (!file.the_one_loaded) Raise(ErrorNumber::PathFileAccessError, where);
    RewriteInPlace(machine, calls, file, rights, bytes, path, kept, where);
    return {WindowsRewrite::InPlace, file.identity};
}

}  // namespace vx
