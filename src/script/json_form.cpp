#include "script/json_form.h"

#include <array>
#include <cstring>
#include <set>
#include <optional>
#include <utility>

#include "base/visible_name.h"
#include "script/field_text.h"
#include "script/key_names.h"

namespace vx {

namespace {

// A JSON value as read, with where it starts.
struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // a string in UTF-8; a number as written
    std::vector<JsonValue> items;
    // An object's members, in order: their names and their values (kept
    // apart, since a member cannot hold a value of a type not yet whole).
    std::vector<std::string> names;
    std::vector<JsonValue> values;
    std::size_t at = 0;  // the byte it starts at
};

// Thrown by the reader at the first fault: the byte it stands at and what
// is wrong.
struct JsonFault {
    std::size_t at;
    std::string what;
};

// RFC 8259 JSON, read strictly: no comments, no trailing commas, UTF-8
// only, no lone surrogates; objects and arrays nested at most 64 deep.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    JsonValue Document() {
        SkipBlanks();
        JsonValue value = Value(0);
        SkipBlanks();
        if (at_ < text_.size()) Fail("more after the end of the JSON value");
        return value;
    }

private:
    static constexpr int kDeepest = 64;

    [[noreturn]] void Fail(std::string what) const { throw JsonFault{at_, std::move(what)}; }

    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
    }

    void Expect(char c, const char* what) {
        if (Peek() != c) Fail(std::string("expected ") + what);
        ++at_;
    }

    void Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) Fail("not a JSON value");
        at_ += word.size();
    }

    JsonValue Value(int depth) {
        JsonValue value;
        value.at = at_;
        switch (Peek()) {
        case '{':
            value.kind = JsonValue::Kind::Object;
            Object(value, depth + 1);
            break;
        case '[':
            value.kind = JsonValue::Kind::Array;
            Array(value, depth + 1);
            break;
        case '"':
            value.kind = JsonValue::Kind::String;
            value.text = String();
            break;
        case 't':
            value.kind = JsonValue::Kind::Boolean;
            Word("true");
            break;
        case 'f':
            value.kind = JsonValue::Kind::Boolean;
            Word("false");
            break;
        case 'n':
            Word("null");
            break;
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
                value.kind = JsonValue::Kind::Number;
                value.text = Number();
                break;
            }
            Fail(AtEnd() ? "the text ends where a JSON value should be" : "not a JSON value");
        }
        return value;
    }

    void Object(JsonValue& value, int depth) {
        if (depth > kDeepest) Fail("nested too deep");
        ++at_;
        SkipBlanks();
        if (Peek() == '}') {
            ++at_;
            return;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"') Fail("expected a member's name in double quotes");
            const std::size_t name_at = at_;
            std::string name = String();
            for (const std::string& given : value.names) {
                if (given == name) {
                    at_ = name_at;
                    Fail("\"" + VisibleName(name) + "\" is given twice");
                }
            }
            SkipBlanks();
            Expect(':', "':' after the member's name");
            SkipBlanks();
            value.names.push_back(std::move(name));
            value.values.push_back(Value(depth));
            SkipBlanks();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect('}', "',' or '}'");
            return;
        }
    }

    void Array(JsonValue& value, int depth) {
        if (depth > kDeepest) Fail("nested too deep");
        ++at_;
        SkipBlanks();
        if (Peek() == ']') {
            ++at_;
            return;
        }
        for (;;) {
            SkipBlanks();
            value.items.push_back(Value(depth));
            SkipBlanks();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect(']', "',' or ']'");
            return;
        }
    }

    std::string Number() {
        const std::size_t start = at_;
        if (Peek() == '-') ++at_;
        if (Peek() == '0') {
            ++at_;
        } else if (Peek() >= '1' && Peek() <= '9') {
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        } else {
            Fail("not a number");
        }
        if (Peek() == '.') {
            ++at_;
            if (!(Peek() >= '0' && Peek() <= '9')) Fail("not a number");
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!(Peek() >= '0' && Peek() <= '9')) Fail("not a number");
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        return std::string(text_.substr(start, at_ - start));
    }

    int HexDigit() {
        const char c = Peek();
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) Fail("expected four hexadecimal digits after \\u");
        ++at_;
        return digit;
    }

    char32_t Hex4() {
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) unit = (unit << 4) | static_cast<char32_t>(HexDigit());
        return unit;
    }

    // \uXXXX, a surrogate pair taken whole.
    char32_t UnicodeEscape() {
        const std::size_t start = at_ - 2;
        const char32_t unit = Hex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            at_ = start;
            Fail("a lone low surrogate");
        }
        if (unit < 0xD800 || unit > 0xDBFF) return unit;
        if (text_.substr(at_, 2) != "\\u") {
            at_ = start;
            Fail("a high surrogate without its low one");
        }
        at_ += 2;
        const char32_t low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF) {
            at_ = start;
            Fail("a high surrogate without its low one");
        }
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    std::string String() {
        ++at_;
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("the text ends inside a string");
            const char c = Peek();
            if (c == '"') {
                ++at_;
                return out;
            }
            if (static_cast<std::uint8_t>(c) < 0x20) Fail("a control character in a string must be escaped");
            if (c == '\\') {
                ++at_;
                const char e = Peek();
                ++at_;
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': AppendUtf8(out, UnicodeEscape()); break;
                default:
                    at_ -= 2;
                    Fail("not an escape of JSON");
                }
                continue;
            }
            const std::size_t start = at_;
            if (!NextUtf8(text_, at_)) {
                at_ = start;
                Fail("not UTF-8");
            }
            out.append(text_.substr(start, at_ - start));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// "line 3, column 14" of the byte at `at`, the column counted in
// characters.
std::string PlaceOf(std::string_view text, std::size_t at) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text.size();) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
            ++i;
            continue;
        }
        // A byte that is not UTF-8 counts as a column of its own.
        static_cast<void>(NextUtf8(text, i));
        ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

const char* KindName(JsonValue::Kind kind) {
    switch (kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return "true or false";
    case JsonValue::Kind::Number: return "a number";
    case JsonValue::Kind::String: return "a string";
    case JsonValue::Kind::Array: return "an array";
    case JsonValue::Kind::Object: return "an object";
    }
    return "";
}

void Require(const JsonValue& value, JsonValue::Kind kind, const std::string& what) {
    if (value.kind != kind) {
        throw JsonFault{value.at, what + " must be " + KindName(kind) + ", not " + KindName(value.kind)};
    }
}

// The slot of one entry of "keys", by its "key", its "slot" or both.
int SlotOfEntry(const JsonValue& entry) {
    std::optional<int> by_key, by_slot;
    for (std::size_t i = 0; i < entry.names.size(); ++i) {
        const std::string& name = entry.names[i];
        const JsonValue& value = entry.values[i];
        if (name == "key") {
            Require(value, JsonValue::Kind::String, "\"key\"");
            by_key = SlotOfKeyName(value.text);
            if (!by_key) {
                throw JsonFault{value.at,
                                "\"" + VisibleName(value.text) + "\" is not a key name (F1 to F10, ALT F1 to ALT F10)"};
            }
        } else if (name == "slot") {
            Require(value, JsonValue::Kind::Number, "\"slot\"");
            const std::string& n = value.text;
            const bool whole = n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos;
            const int slot = whole ? std::stoi(n) : 0;
            if (slot < 1 || slot > kKeySlots) throw JsonFault{value.at, "\"slot\" must be a whole number from 1 to 20"};
            by_slot = slot;
        } else if (name != "definition" && name != "command") {
            throw JsonFault{entry.at, "unknown member \"" + VisibleName(name) +
                                          "\" (a key has \"key\", \"slot\", \"definition\" and \"command\")"};
        }
    }
    if (!by_key && !by_slot) throw JsonFault{entry.at, "a key needs its \"key\" or its \"slot\""};
    if (by_key && by_slot && *by_key != *by_slot) {
        throw JsonFault{entry.at, "\"key\" " + KeyName(*by_key) + " is not slot " + std::to_string(*by_slot)};
    }
    return by_key ? *by_key : *by_slot;
}

std::vector<FieldChange> ChangesOf(const JsonValue& root) {
    Require(root, JsonValue::Kind::Object, "the changes");
    std::vector<FieldChange> changes;
    std::set<int> slots_given;
    for (std::size_t i = 0; i < root.names.size(); ++i) {
        const std::string& name = root.names[i];
        const JsonValue& value = root.values[i];
        if (name == "title") {
            Require(value, JsonValue::Kind::String, "\"title\"");
            changes.push_back({FieldRef{}, value.text});
        } else if (name == "keys") {
            Require(value, JsonValue::Kind::Array, "\"keys\"");
            for (const JsonValue& entry : value.items) {
                Require(entry, JsonValue::Kind::Object, "a key");
                const int slot = SlotOfEntry(entry);
                if (!slots_given.insert(slot).second) {
                    throw JsonFault{entry.at, KeyName(slot) + " is given twice"};
                }
                for (std::size_t j = 0; j < entry.names.size(); ++j) {
                    const std::string& field = entry.names[j];
                    const JsonValue& text = entry.values[j];
                    if (field != "definition" && field != "command") continue;
                    Require(text, JsonValue::Kind::String, "\"" + field + "\"");
                    const FieldKind kind = field == "definition" ? FieldKind::Definition : FieldKind::Command;
                    changes.push_back({FieldRef{kind, slot}, text.text});
                }
            }
        } else {
            throw JsonFault{value.at,
                            "unknown member \"" + VisibleName(name) + "\" (the changes have \"title\" and \"keys\")"};
        }
    }
    return changes;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    // Each byte's form in a JSON string, worked out once.
    struct Form {
        char text[8];
        std::uint8_t size;
    };
    static const std::array<Form, 256> kForms = [] {
        static constexpr char kHex[] = "0123456789abcdef";
        std::array<Form, 256> forms{};
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            std::string text;
            switch (byte) {
            case '"': text = "\\\""; break;
            case '\\': text = "\\\\"; break;
            case '\b': text = "\\b"; break;
            case '\f': text = "\\f"; break;
            case '\n': text = "\\n"; break;
            case '\r': text = "\\r"; break;
            case '\t': text = "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F || byte == 0xFF) {
                    // 255 stands for the no-break space, escaped so that
                    // it shows.
                    const char32_t ch = CharacterOfByte(byte);
                    text = "\\u00";
                    text += kHex[(ch >> 4) & 15];
                    text += kHex[ch & 15];
                } else {
                    AppendUtf8(text, CharacterOfByte(byte));
                }
            }
            text.copy(forms[byte].text, text.size());
            forms[byte].size = static_cast<std::uint8_t>(text.size());
        }
        return forms;
    }();
    // Its size first, so that the string is made in one piece of memory.
    std::size_t size = 2;
    for (const char c : bytes) size += kForms[static_cast<std::uint8_t>(c)].size;
    // Eight bytes are copied each time, whatever the form's size: room for
    // the last one's spare bytes, cut off at the end.
    std::string out(size + 8, '"');
    char* at = out.data() + 1;
    for (const char c : bytes) {
        const Form& form = kForms[static_cast<std::uint8_t>(c)];
        std::memcpy(at, form.text, 8);
        at += form.size;
    }
    *at = '"';
    out.resize(size);
    return out;
}

std::string MenuJson(const SlotTable& slots) {
    std::string out = "{\n  \"title\": " + JsonString(slots.menu_title) + ",\n  \"keys\": [\n";
    for (int k = 1; k <= kKeySlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        out += "    {\"key\": \"" + KeyName(k) + "\", \"slot\": " + std::to_string(k) +
               ", \"definition\": " + JsonString(slots.definition[slot]) +
               ", \"command\": " + JsonString(slots.command[slot]) + "}";
        out += k < kKeySlots ? ",\n" : "\n";
    }
    return out + "  ]\n}\n";
}

JsonChanges ChangesOfJson(std::string_view text) {
    JsonChanges out;
    try {
        out.changes = ChangesOf(JsonReader(text).Document());
    } catch (const JsonFault& fault) {
        out.changes.clear();
        out.fault = PlaceOf(text, fault.at) + ": " + fault.what;
    }
    return out;
}

}  // namespace vx
