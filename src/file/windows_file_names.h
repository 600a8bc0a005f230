// Names and handles of files on Windows: the program's names are code page
// 437 bytes (as typed on the command line), the system's wide names UTF-16;
// a path split as the system resolves it; new names no one can guess;
// whole reads and writes; the report number of a system error met with a
// name.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error_report.h"
#include "file/win32_file_errors.h"
#include "file/windows_handle.h"

namespace vx {

std::wstring WideName(const std::string& name);

// The directory part of a path as typed ("." when it has none; "C:" for
// "C:MENU.DEF", the drive's current directory) and its last component.
// Both separators count.
std::string DirectoryOf(const std::string& path);
std::string LastComponentOf(const std::string& path);
// `name` in the directory `dir` (a directory's own path, such as the
// user's profile directory).
std::string JoinedPath(const std::string& dir, const std::string& name);
// `name` beside the file at `path`: its path as typed with the last
// component replaced, so that a message shows the copy as the file was
// named.
std::string SiblingPath(const std::string& path, const std::string& name);

// The full path of `path` as the system resolves it (the current drive and
// directory, dots and blanks at the end of a name dropped), split into its
// directory (ending in a separator) and its last component; false for a
// path that ends in a separator and for a device's name (CON, NUL, COM1:
// the system's "\\.\" names).
bool SplitFullPath(const std::string& path, std::wstring& dir, std::wstring& name);

// A part for a new file's name that no one can guess beforehand: twelve
// hexadecimal digits from the system's random numbers.
std::string RandomTag();

// The report number for the system error `error` met with `path`.
ErrorNumber FileErrorForName(DWORD error, FileUse use, const std::string& path);
[[noreturn]] void RaiseWin32Error(DWORD error, FileUse use, const std::string& path, const Where& where);

// Writes all of `bytes` from the file's start and cuts the file there;
// false with the system's error left when it fails.
bool WriteWhole(HANDLE h, std::string_view bytes);
// Reads the whole file from its start; false with the system's error left.
bool ReadWhole(HANDLE h, std::string& bytes);
// Sets the file's length; false with the system's error left.
bool SetLength(HANDLE h, long long length);

}  // namespace vx
