#include "file/windows_file_names.h"

#include <ntsecapi.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

bool SplitFullPath(const std::string& path, std::wstring& dir, std::wstring& name) {
    const std::wstring wide = WideName(path);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return false;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1);
    }
    const std::wstring resolved(full.begin(), full.end());
    if (resolved.rfind(L"\\\\.\\", 0) == 0 && resolved.find(L'\\', 4) == std::wstring::npos) return false;
    const auto slash = resolved.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 == resolved.size()) return false;
    dir = resolved.substr(0, slash + 1);
    name = resolved.substr(slash + 1);
    return true;
}

std::string RandomTag() {
    unsigned char random[6] = {};
    if (!::RtlGenRandom(random, sizeof random)) {
        const unsigned long long mixed = ::GetTickCount64() * 7919u + ::GetCurrentProcessId() * 104729u;
        for (unsigned i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string tag;
    for (const unsigned char b : random) {
        tag += kDigits[b >> 4];
        tag += kDigits[b & 15];
    }
    return tag;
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
