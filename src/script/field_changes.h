// Changes to the fields of a loaded file, held to what a person can type
// at the editor: a value is set only where the field entry (or the title
// question) could have given the field that value, so that a script makes
// no file the editor could not have made.
//
// A value is taken when it is the field's value as loaded (Enter on an
// empty line keeps it), or when some line the line entry holds gives it
// through the answer rule (base/field_rules): typed characters only (32 to
// 255 and the control codes 1, 4, 15, 16, 17, 19, 22, 23, 24 and 25), at
// most 255 of them, and where the value has a comma, a blank at either end
// or a double quote first, typed after a double quote, which it then
// cannot hold, and which leaves room for 254. The empty value is refused
// (an empty answer keeps what the field holds: no field can be emptied).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file/definition_file.h"
#include "script/field_names.h"

namespace vx {

// A field and the text it is to take, in UTF-8 (turned into code page 437
// when the change is made).
struct FieldChange {
    FieldRef field;
    std::string text;
};

// A change refused, and why.
struct Refusal {
    FieldRef field;
    std::string why;
};

// Why a field that holds `loaded` cannot be set to `value` (bytes); empty
// when it can.
std::string RefusalOf(std::string_view value, std::string_view loaded);

// Makes every change in `slots` (just loaded: its backup copies are the
// values loaded) when none of them is refused; else changes nothing.
// Returns the refusals, in the order of the changes.
std::vector<Refusal> ApplyFieldChanges(SlotTable& slots, const std::vector<FieldChange>& changes);

}  // namespace vx
