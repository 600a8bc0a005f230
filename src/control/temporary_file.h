// A file made in a directory for the length of an operation: removed again
// when the guard goes, on every road out, unless the operation keeps it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "control/unique_fd.h"

namespace vx {

class TemporaryFile {
public:
    // The entry `name` of the directory `dir_fd`, made just now; `fd` is
    // open on it, or not open when someone else holds the file open.
    TemporaryFile(int dir_fd, std::string name, UniqueFd fd = UniqueFd())
        : dir_fd_(dir_fd), name_(std::move(name)), fd_(std::move(fd)) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : dir_fd_(other.dir_fd_),
          name_(std::move(other.name_)),
          fd_(std::move(other.fd_)),
          kept_(std::exchange(other.kept_, true)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        fd_.reset();
        if (!kept_) ::unlinkat(dir_fd_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    // Closes the file now; false when the close reports an error.
    bool Close() { return fd_.Close(); }
    // The file stays where it is (or where it has been renamed to).
    void Keep() { kept_ = true; }

private:
    int dir_fd_;
    std::string name_;
    UniqueFd fd_;
    bool kept_ = false;
};

}  // namespace vx
