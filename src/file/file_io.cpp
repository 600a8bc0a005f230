#include "file/file_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "file/unique_fd.h"

namespace vx {

namespace {

constexpr std::size_t kChunk = 1 << 16;

}  // namespace

int WriteAllAt(FileCalls& calls, int fd, std::string_view bytes, off_t offset, Platform* machine) {
    while (!bytes.empty()) {
        if (machine != nullptr) machine->CheckOutsideEnd();
        const ssize_t n = calls.WriteAt(fd, bytes.data(), std::min(bytes.size(), kChunk), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

int SyncFile(FileCalls& calls, int fd) {
    while (calls.Sync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

bool SyncDirectory(FileCalls& calls, int dir_fd, int file_fd) {
    // A path descriptor cannot be synced: the directory is opened to read.
    const UniqueFd dir(calls.OpenAt(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dir.is_open()) return SyncFile(calls, dir.get()) == 0;
    if (file_fd < 0) return false;
    while (calls.SyncFileSystem(file_fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace vx
