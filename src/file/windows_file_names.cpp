#include "file/windows_file_names.h"

#include <algorithm>
#include <cstdint>

#include "pc/cp437.h"

namespace vx {

namespace {

constexpr DWORD kChunk = 1u << 20;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool MoveTo(HANDLE h, long long at) {
    LARGE_INTEGER to{};
    to.QuadPart = at;
    return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::wstring WideName(const std::string& name) {
    std::wstring wide;
    wide.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<std::uint8_t>(c);
        wide += b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(Cp437Glyph(b));
    }
    return wide;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string LastComponentOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') slash = 1;
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinedPath(const std::string& dir, const std::string& name) {
    if (dir == ".") return name;
    const char last = dir.back();
    return IsSeparator(last) || last == ':' ? dir + name : dir + "\\" + name;
}

std::string SiblingPath(const std::string& path, const std::string& name) {
    return path.substr(0, path.size() - LastComponentOf(path).size()) + name;
}

ErrorNumber FileErrorForName(DWORD error, FileUse use, const std::string& path) {
    bool directory_missing = false;
    if (error == ERROR_FILE_NOT_FOUND) {
        const DWORD attributes = ::GetFileAttributesW(WideName(DirectoryOf(path)).c_str());
        directory_missing = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    return FileErrorForWin32(error, use, directory_missing);
}

void RaiseWin32Error(DWORD error, FileUse use, const std::string& path, const Where& where) {
    Raise(FileErrorForName(error, use, path), where);
}

bool SetLength(HANDLE h, long long length) { return MoveTo(h, length) && ::SetEndOfFile(h); }

bool WriteWhole(HANDLE h, std::string_view bytes) {
    const auto length = static_cast<long long>(bytes.size());
    if (!MoveTo(h, 0)) return false;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return SetLength(h, length);
}

bool ReadWhole(HANDLE h, std::string& bytes) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size) || !MoveTo(h, 0)) return false;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kChunk));
        if (!::ReadFile(h, bytes.data() + done, chunk, &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

}  // namespace vx
