#include "file/windows_handle.h"

#include <windows.h>

namespace vx {

void UniqueHandle::reset(void* h) {
    if (h_ != kNone) ::CloseHandle(h_);
    h_ = h == nullptr ? kNone : h;
}

}  // namespace vx
