// New content for the definition file on Windows. A new file is written
// in the same directory, flushed to disk, and put in the old one's place
// with ReplaceFileW, which keeps the file's attributes, its access control
// list and its streams; where the name is a link, the file has more than
// one name, or replacing fails (a directory that may not be written, a
// file held open without delete sharing), the file is rewritten in place:
// its present bytes kept aside, the new length reserved before a byte
// changes, and the old bytes put back on any failure.
#include <io.h>
#include <windows.h>

#include <string>

#include "file/file_rewrite.h"
#include "file/windows_file_names.h"

namespace vx {

namespace {

HANDLE HandleOf(const NamedFile& file) { return reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd.get())); }

// A new file beside the old one, removed again unless it is kept.
class NewFileBeside {
public:
    explicit NewFileBeside(const std::string& path) {
        const std::string dir = DirectoryOf(path);
        const std::string stem = (dir == "." ? std::string() : (dir.back() == '\\' || dir.back() == '/' || dir.back() == ':') ? dir : dir + "\\") +
                                 LastComponentOf(path) + ".new-";
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const unsigned tag = (::GetCurrentProcessId() * 7919u + ::GetTickCount() + attempt * 104729u) % 1000000u;
            name_ = WideName(stem + std::to_string(tag));
            h_.reset(::CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            if (h_.is_open() || ::GetLastError() != ERROR_FILE_EXISTS) break;
        }
        error_ = h_.is_open() ? 0 : ::GetLastError();
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    ~NewFileBeside() {
        h_.reset();
        if (!kept_ && !name_.empty()) ::DeleteFileW(name_.c_str());
    }
    HANDLE get() const { return h_.get(); }
    bool is_open() const { return h_.is_open(); }
    DWORD error() const { return error_; }
    const std::wstring& name() const { return name_; }
    bool Close() {
        h_.reset();
        return true;
    }
    void Keep() { kept_ = true; }

private:
    std::wstring name_;
    UniqueHandle h_;
    DWORD error_ = 0;
    bool kept_ = false;
};

bool FullyWritten(HANDLE h, std::string_view bytes) { return WriteAllTo(h, bytes) && ::FlushFileBuffers(h); }

bool SetLength(HANDLE h, long long length) {
    LARGE_INTEGER at{};
    at.QuadPart = length;
    return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
}

bool Rewind(HANDLE h) {
    LARGE_INTEGER at{};
    return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
}

bool ReadAll(HANDLE h, std::string& bytes) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size) || !Rewind(h)) return false;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!::ReadFile(h, bytes.data() + done, chunk, &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

// Replaces the file with a new one; false, with nothing changed, where
// that cannot be done.
bool ReplaceWithNewFile(Platform& machine, NamedFile& file, std::string_view bytes, const std::string& path) {
    NewFileBeside made(path);
    if (!made.is_open()) return false;
    if (!FullyWritten(made.get(), bytes)) return false;
    made.Close();
    machine.CheckOutsideEnd();
    // Our own handle would stand in the replacement's way.
    file.fd.reset();
    const std::wstring target = WideName(path);
    if (::ReplaceFileW(target.c_str(), made.name().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr)) {
        made.Keep();
        return true;
    }
    // The replacement not moved in (the old file may be gone already):
    // the new file is moved over the name, written through.
    if (::MoveFileExW(made.name().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        made.Keep();
        return true;
    }
    return false;
}

void RewriteInPlace(Platform& machine, HANDLE h, std::string_view bytes, const std::string& path, const Where& where) {
    std::string old;
    if (!ReadAll(h, old)) Raise(FileErrorForName(::GetLastError(), FileAccess::Write, path), where);
    machine.CheckOutsideEnd();
    // The new length first: a full disk fails here, before a byte changes.
    if (bytes.size() > old.size() && !SetLength(h, static_cast<long long>(bytes.size()))) {
        const DWORD error = ::GetLastError();
        SetLength(h, static_cast<long long>(old.size()));
        Raise(FileErrorForName(error, FileAccess::Write, path), where);
    }
    if (!Rewind(h) || !WriteAllTo(h, bytes) || !SetLength(h, static_cast<long long>(bytes.size())) ||
        !::FlushFileBuffers(h)) {
        const DWORD error = ::GetLastError();
        // The old bytes back, as they were.
        if (Rewind(h) && WriteAllTo(h, old)) SetLength(h, static_cast<long long>(old.size()));
        ::FlushFileBuffers(h);
        Raise(FileErrorForName(error, FileAccess::Write, path), where);
    }
}

}  // namespace

Rewrite RewriteFile(Platform& machine, NamedFile& file, std::string_view bytes, const std::string& path,
                    const Where& where) {
    HANDLE h = HandleOf(file);
    if (file.created) {
        // A new file: nothing to keep.
        if (!FullyWritten(h, bytes)) {
            const DWORD error = ::GetLastError();
            file.fd.reset();
            ::DeleteFileW(WideName(path).c_str());
            Raise(FileErrorForName(error, FileAccess::Write, path), where);
        }
        return Rewrite::NewFile;
    }
    machine.CheckOutsideEnd();
    if (!file.through_link && file.st.st_nlink <= 1 && ReplaceWithNewFile(machine, file, bytes, path)) {
        return Rewrite::Renamed;
    }
    if (!file.fd.is_open()) {
        // Given up for replacing: opened again to be rewritten in place.
        NamedFile again;
        OpenNamedFile(machine, path, FileAccess::Write, again, where);
        file.fd = std::move(again.fd);
        h = HandleOf(file);
    }
    RewriteInPlace(machine, h, bytes, path, where);
    return Rewrite::InPlace;
}

}  // namespace vx
