// The report number for a Windows system error met while opening, reading
// or writing the definition file: the same numbers and texts a POSIX
// system's errors give (not found, path not found, access, sharing, disk
// full, ...). Plain computation, built and tested on every system.
#pragma once

#include "base/error_report.h"

namespace vx {

// What the file was opened for: a missing file is "File not found" to a
// load and "Path not found" to a save, as on POSIX systems.
enum class FileUse { Read, Write };

// `directory_missing`: the directory part of the name leads nowhere (a
// missing file there is "Path not found").
ErrorNumber FileErrorForWin32(unsigned long error, FileUse use, bool directory_missing);

}  // namespace vx
