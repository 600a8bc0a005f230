// The two editor pages: the function-key page (key slots 1 to 10, F1 to
// F10) and the Alt page (key slots 11 to 20, ALT F1 to ALT F10).
#pragma once

namespace vx {

enum class Page { FunctionKey, Alt };

}  // namespace vx
