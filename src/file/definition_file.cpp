#include "file/definition_file.h"

#include <utility>

#include "base/visible_name.h"
#include "file/line_rule.h"

namespace vx {

namespace {

struct MemorySource {
    std::string_view bytes;
    std::string_view Refill() { return std::exchange(bytes, std::string_view()); }
};

}  // namespace

void StoreLines(SlotTable& slots, LinesRead& read) {
    std::array<std::string*, kLineCount> items{};
    items[0] = &slots.menu_title;
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        items[2 * k - 1] = &slots.definition[k];
        items[2 * k] = &slots.command[k];
    }
    for (std::size_t i = 0; i < read.count; ++i) *items[i] = std::move(read.lines[i]);
}

void TakeBackups(SlotTable& slots) {
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        slots.definition_backup[k] = slots.definition[k];
        slots.command_backup[k] = slots.command[k];
    }
}

void CheckDefinitionName(const DefinitionFile& file, const Where& where) {
    if (file.FileName.empty() || file.path.empty()) Raise(ErrorNumber::BadFileNameOrNumber, where);
}

SlotTable NewFileTemplate() {
    SlotTable t;
    t.menu_title = "Menu Title";
    for (int k = 1; k <= kKeySlots; ++k) t.definition[static_cast<std::size_t>(k)] = "Not Defined";
    return t;
}

ParsedFile ParseDefinitionBytes(std::string_view bytes) {
    ParsedFile parsed;
    MemorySource source{bytes};
    std::size_t read = 0;
    const std::optional<ErrorNumber> error = ReadLines(source, parsed.lines, read);
    parsed.error = error ? NumberOf(*error) : 0;
    return parsed;
}

std::string DefinitionBytes(const SlotTable& texts) {
    std::size_t size = texts.menu_title.size() + 2 * kLineCount;
    for (int k = 1; k <= kKeySlots; ++k) {
        size += texts.definition[static_cast<std::size_t>(k)].size() + texts.command[static_cast<std::size_t>(k)].size();
    }
    std::string out;
    out.reserve(size);
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    line(texts.menu_title);
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        line(texts.definition[k]);
        line(texts.command[k]);
    }
    return out;
}

std::string NotDurableNotice(const std::string& path) {
    return "valdrix: " + VisibleName(path) + " is saved, but a power cut may still undo the save: its directory could not be synced";
}

std::string OtherSaveKeptNotice(const std::string& path, const std::string& kept_in) {
    return "valdrix: " + VisibleName(path) + " was changed by another program since it was loaded; what it held is kept in " +
           VisibleName(kept_in);
}

namespace {

std::string FirstBytes(long long kept) {
    return " more than a definition file can hold; its first " + std::to_string(kept) + " bytes are kept in ";
}

}  // namespace

std::string OtherSavePartKeptNotice(const std::string& path, const std::string& kept_in, long long kept) {
    return "valdrix: " + VisibleName(path) + " was changed by another program since it was loaded, to" +
           FirstBytes(kept) + VisibleName(kept_in);
}

std::string ReplacedKeptNotice(const std::string& path, const std::string& kept_in) {
    return "valdrix: what " + VisibleName(path) + " held before /NEW is kept in " + VisibleName(kept_in);
}

std::string ReplacedPartKeptNotice(const std::string& path, const std::string& kept_in, long long kept) {
    return "valdrix: what " + VisibleName(path) + " held before /NEW is" + FirstBytes(kept) + VisibleName(kept_in);
}

}  // namespace vx
