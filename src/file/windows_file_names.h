// Names of files on Windows: the program's names are code page 437 bytes
// (as typed on the command line), the system's wide names UTF-16; and the
// report number of a system error met with a name.
#pragma once

#include <windows.h>

#include <string>

#include "file/file_access.h"

namespace vx {

std::wstring WideName(const std::string& name);

// The report number for the system error `error` met with `path`.
int FileErrorForName(DWORD error, FileAccess access, const std::string& path);

// Closes a handle when it goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }
    HANDLE get() const { return h_; }
    bool is_open() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Writes all of `bytes`; false with the system's error left when it fails.
bool WriteAllTo(HANDLE h, std::string_view bytes);

}  // namespace vx
