// The report number for a Windows system error met while opening, reading
// or writing the definition file: the same numbers and texts a POSIX
// system's errors give (not found, path not found, access, sharing, disk
// full, ...).
#pragma once

#include "file/file_access.h"

namespace vx {

// `directory_missing`: the directory part of the name leads nowhere (a
// missing file there is "Path not found", as on POSIX systems).
int FileErrorForWin32(unsigned long error, FileAccess access, bool directory_missing);

}  // namespace vx
