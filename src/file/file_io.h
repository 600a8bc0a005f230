// Writing a file's bytes and making them durable, through the file calls.
#pragma once

#include <string_view>

#include "file/file_calls.h"
#include "pc/platform.h"

namespace vx {

// Writes all of `bytes` at `offset`; with a `machine`, looks on it for an
// end from outside before each chunk. Returns 0 or the errno value.
int WriteAllAt(FileCalls& calls, int fd, std::string_view bytes, off_t offset, Platform* machine);

// fsync; a file system that cannot sync (EINVAL, EROFS) counts as synced.
// Returns 0 or the errno value.
int SyncFile(FileCalls& calls, int fd);

// Makes the entries of the directory `dir_fd` (a path descriptor) durable:
// the directory is opened and synced, or, where it cannot be opened (a
// directory the user may enter and write but not read), the whole file
// system of `file_fd` is. False when neither could be done.
bool SyncDirectory(FileCalls& calls, int dir_fd, int file_fd);

}  // namespace vx
