// A Windows handle that closes itself when it goes, declared without the
// system's headers (what a load holds is part of the definition file that
// every layer above sees).
#pragma once

#include <utility>

namespace vx {

class UniqueHandle {
public:
    // INVALID_HANDLE_VALUE, the handle of nothing.
    static inline void* const kNone = reinterpret_cast<void*>(-1);

    UniqueHandle() = default;
    explicit UniqueHandle(void* h) : h_(h == nullptr ? kNone : h) {}
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }
    void* get() const { return h_; }
    bool is_open() const { return h_ != kNone; }
    void* release() { return std::exchange(h_, kNone); }
    void reset(void* h = kNone);

private:
    void* h_ = kNone;
};

}  // namespace vx
