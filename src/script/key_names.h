// The names of the twenty key slots as the script face writes and reads
// them: F1 to F10 for slots 1 to 10, ALT F1 to ALT F10 for slots 11 to 20.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// "F3" for slot 3, "ALT F2" for slot 12; slot 1 to 20.
std::string KeyName(int slot);

// The slot a key name names, or nothing: F1 to F10 and ALT F1 to ALT F10
// in any mix of capitals and small letters, with one blank, one hyphen or
// nothing between ALT and the F ("ALT F2", "Alt-F2", "altf2"); no blank
// before or after the name, no leading zero ("F03").
std::optional<int> SlotOfKeyName(std::string_view name);

}  // namespace vx
