#include "file/windows_file_names.h"

#include <algorithm>

#include "file/win32_file_errors.h"
#include "pc/cp437.h"

namespace vx {

std::wstring WideName(const std::string& name) {
    std::wstring wide;
    wide.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<std::uint8_t>(c);
        wide += b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(Cp437Glyph(b));
    }
    return wide;
}

int FileErrorForName(DWORD error, FileAccess access, const std::string& path) {
    bool directory_missing = false;
    if (error == ERROR_FILE_NOT_FOUND) {
        const DWORD attributes = ::GetFileAttributesW(WideName(DirectoryOf(path)).c_str());
        directory_missing = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    return FileErrorForWin32(error, access, directory_missing);
}

bool WriteAllTo(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace vx
