#include "terminal/key_decoder.h"

#include "terminal/decode_step.h"
#include "terminal/escape_sequences.h"
#include "terminal/typed_characters.h"

namespace vx {

namespace {

using namespace decoding;

Step DecodeOne(const KeyTable& table, std::string_view bytes, bool timed_out);

// ESC [ or ESC O and what follows: a CSI or SS3 sequence.
Step SequenceStep(std::string_view bytes, bool timed_out) {
    const auto next = static_cast<unsigned char>(bytes[1]);
    Step s = next == '[' ? ControlSequence(bytes) : SingleShift(bytes);
    if (!s.need_more || !timed_out) return s;
    // The sequence never finished: Alt with [ or O when nothing came
    // after it, else a fragment that is dropped.
    if (bytes.size() == 2) {
        const auto key = PcAltKeyOf(next);
        return key ? Key(2, *key) : Dropped(2);
    }
    return Dropped(bytes.size());
}

// ESC and what follows it.
Step EscapeStep(const KeyTable& table, std::string_view bytes, bool timed_out) {
    const KeySequence* match = nullptr;
    bool longer_possible = false;
    for (const KeySequence& s : table.sequences) {
        if (bytes.substr(0, s.bytes.size()) == s.bytes) {
            if (!match || s.bytes.size() > match->bytes.size()) match = &s;
        } else if (s.bytes.size() > bytes.size() && std::string_view(s.bytes).substr(0, bytes.size()) == bytes) {
            longer_possible = true;
        }
    }
    if (longer_possible && !timed_out) return NeedMore();
    if (match) return Named(match->bytes.size(), match->key, match->modifiers);

    if (bytes.size() == 1) return timed_out ? Key(1, {27, 0}) : NeedMore();
    const auto next = static_cast<unsigned char>(bytes[1]);
    if (next == '[' || next == 'O') return SequenceStep(bytes, timed_out);
    if (next == static_cast<unsigned char>(kEsc)) {
        // ESC before a whole key sequence: that key with Alt (rxvt, and
        // terminals that send Alt as a prefix).
        const Step inner = DecodeOne(table, bytes.substr(1), timed_out);
        if (inner.need_more) return inner;
        if (inner.named && inner.length > 1) return Named(1 + inner.length, inner.name, inner.modifiers | kAlt);
        return Key(1, {27, 0});
    }
    if (next == '\r' || next == '\n' || next == '\t') {
        // Alt with Enter or Tab is no PC key (and the desktop keeps
        // Alt-Tab): Esc pressed just before Enter or Tab, the two run
        // together on a slow link.
        return Key(1, {27, 0});
    }
    if (next < 0x20 || next == 0x7F) return Dropped(2);  // Alt-Backspace, Ctrl-Alt with a letter: no PC key
    if (next < 0x80) {
        const auto key = PcAltKeyOf(next);
        return key ? Key(2, *key) : Dropped(2);
    }
    // Alt with a character of 128 or above: no PC key.
    const Step ch = HighCharacter(table, bytes.substr(1), timed_out);
    if (ch.need_more) return ch;
    return Dropped(1 + ch.length);
}

Step DecodeOne(const KeyTable& table, std::string_view bytes, bool timed_out) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b == static_cast<unsigned char>(kEsc)) return EscapeStep(table, bytes, timed_out);
    if (b == 0) return Key(1, {0, 3});  // Ctrl-2, Ctrl-@, Ctrl-Space
    if (b == 0x7F) return table.del_is_delete ? Named(1, NamedKey::Delete, 0) : Key(1, {8, 0});  // Backspace, or Delete
    if (b < 0x80) return Key(1, {b, 0});
    return HighCharacter(table, bytes, timed_out);
}

}  // namespace

DecodeResult DecodeKeys(const KeyTable& table, std::string_view bytes, std::chrono::milliseconds since_last_byte,
                        std::chrono::milliseconds escape_delay) {
    const bool timed_out = since_last_byte >= escape_delay;
    DecodeResult result;
    while (result.used < bytes.size()) {
        const Step step = DecodeOne(table, bytes.substr(result.used), timed_out);
        if (step.need_more) break;
        result.used += step.length;
        if (step.refused) {
            result.keys.push_back({{}, true});
        } else if (step.key) {
            result.keys.push_back({*step.key, false});
        } else if (step.named) {
            if (const auto key = PcKeyOf(step.name, step.modifiers)) result.keys.push_back({*key, false});
        }
    }
    return result;
}

}  // namespace vx
