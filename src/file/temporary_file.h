// A file made in a directory for the length of an operation: removed again
// when the guard goes, on every road out, unless the operation keeps it.
#pragma once

#include <string>
#include <utility>

#include "file/file_calls.h"

namespace vx {

class TemporaryFile {
public:
    // The entry `name` of the directory `dir_fd`, made just now.
    TemporaryFile(FileCalls& calls, int dir_fd, std::string name)
        : calls_(calls), dir_fd_(dir_fd), name_(std::move(name)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!kept_) calls_.UnlinkAt(dir_fd_, name_.c_str(), 0);
    }

    // The file stays where it is.
    void Keep() { kept_ = true; }

private:
    FileCalls& calls_;
    int dir_fd_;
    std::string name_;
    bool kept_ = false;
};

}  // namespace vx
