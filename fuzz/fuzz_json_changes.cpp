// Arbitrary bytes as the changes --apply reads, and as the fields of a
// menu printed in the JSON form. Reading changes never fails but with a
// fault; every change it gives names one field once, with UTF-8 text; made
// on a freshly loaded template, they are all taken or none, and every value
// taken is the value loaded or one a line the line entry holds gives
// through the answer rule. A menu of any fields printed in the JSON form
// is UTF-8 with no control byte but its line ends, and reads back as
// changes that give every field byte for byte.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/field_rules.h"
#include "file/definition_file.h"
#include "fuzz_support.h"
#include "script/field_text.h"
#include "script/json_form.h"

namespace {

std::string& FieldOf(vx::SlotTable& t, vx::FieldRef field) {
    const auto slot = static_cast<std::size_t>(field.slot);
    switch (field.kind) {
    case vx::FieldKind::Definition: return t.definition[slot];
    case vx::FieldKind::Command: return t.command[slot];
    case vx::FieldKind::Title: break;
    }
    return t.menu_title;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!vx::NextUtf8(text, at)) return false;
    }
    return true;
}

void ReadAsChanges(std::string_view text) {
    const vx::JsonChanges read = vx::ChangesOfJson(text);
    if (!read.fault.empty()) {
        VX_CHECK(read.changes.empty());
        VX_CHECK(read.fault.rfind("line ", 0) == 0);
        return;
    }
    std::set<std::pair<int, int>> named;
    for (const vx::FieldChange& change : read.changes) {
        const bool title = change.field.kind == vx::FieldKind::Title;
        VX_CHECK(title ? change.field.slot == 0 : change.field.slot >= 1 && change.field.slot <= 20);
        VX_CHECK(named.insert({static_cast<int>(change.field.kind), change.field.slot}).second);
        VX_CHECK(IsUtf8(change.text));
    }
    vx::SlotTable loaded = vx::NewFileTemplate();
    vx::TakeBackups(loaded);
    vx::SlotTable changed = loaded;
    const std::vector<vx::Refusal> refusals = vx::ApplyFieldChanges(changed, read.changes);
    if (!refusals.empty()) {
        VX_CHECK(vx::DefinitionBytes(changed) == vx::DefinitionBytes(loaded));
        return;
    }
    for (const vx::FieldChange& change : read.changes) {
        const std::string& value = FieldOf(changed, change.field);
        VX_CHECK(vx::BytesOfText(change.text).bytes == value);
        if (value == FieldOf(loaded, change.field)) continue;
        const std::optional<std::string> line = vx::LineGiving(value);
        VX_CHECK(line.has_value() && line->size() <= vx::kLineEntryLimit);
        for (const char c : *line) VX_CHECK(vx::IsTypedCharacter(static_cast<std::uint8_t>(c)));
        VX_CHECK(vx::ApplyAnswerRule(*line) == value);
    }
}

// The input cut at its zero bytes into the title and the forty fields
// (none of them holds a zero byte, as no line can).
void PrintAndReadBack(std::string_view bytes) {
    vx::SlotTable t;
    std::array<std::string*, 41> fields{&t.menu_title};
    for (std::size_t k = 1; k <= 20; ++k) {
        fields[2 * k - 1] = &t.definition[k];
        fields[2 * k] = &t.command[k];
    }
    std::size_t at = 0;
    for (std::string* field : fields) {
        const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
        if (at < bytes.size()) *field = std::string(bytes.substr(at, end - at));
        at = end + 1;
    }
    const std::string json = vx::MenuJson(t);
    VX_CHECK(IsUtf8(json));
    for (const char c : json) VX_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
    const vx::JsonChanges read = vx::ChangesOfJson(json);
    VX_CHECK(read.fault.empty() && read.changes.size() == 41);
    vx::SlotTable back;
    for (const vx::FieldChange& change : read.changes) {
        const vx::FieldBytes field = vx::BytesOfText(change.text);
        VX_CHECK(field.fault.empty());
        FieldOf(back, change.field) = field.bytes;
    }
    VX_CHECK(vx::DefinitionBytes(back) == vx::DefinitionBytes(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadAsChanges(bytes);
    PrintAndReadBack(bytes);
    return 0;
}
