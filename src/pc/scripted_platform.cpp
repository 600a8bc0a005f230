/*
 * Plays a prepared script back as keyboard input and reads page 0 out as strings. The builder
 * calls fill waiting_ until the first Later(), and after that the newest batch in later_. TakeKey
 * and WaitForInput share ArriveOrEnd, which moves the next batch into waiting_ once that is empty.
 * Ends from outside come either as script items or at a chosen CheckOutsideEnd call.
 */
#include "pc/scripted_platform.h"

namespace vx {

ScriptedPlatform& ScriptedPlatform::Add(ScriptItem item) {
    if (later_.empty()) {
        waiting_.push_back(item);
    } else {
        later_.back().push_back(item);
    }
    return *this;
}

ScriptedPlatform& ScriptedPlatform::Key(KeyEvent key) { return Add({key, 0}); }

ScriptedPlatform& ScriptedPlatform::OutsideEndSignal(int signal_number) { return Add({{}, signal_number}); }

ScriptedPlatform& ScriptedPlatform::Text(std::string_view text) {
    for (char c : text) Char(static_cast<std::uint8_t>(c));
    return *this;
}

ScriptedPlatform& ScriptedPlatform::Later() {
    later_.emplace_back();
    return *this;
}

void ScriptedPlatform::ArriveOrEnd() {
    // Counted once per block, even when the loop skips empty batches (two Later() calls in a row)
    // or the script ends.
    ++waits;
    while (waiting_.empty()) {
        if (later_.empty()) throw ScriptEnded{};
        waiting_ = std::move(later_.front());
        later_.pop_front();
    }
}

bool ScriptedPlatform::KeyPending() { return !waiting_.empty(); }

KeyEvent ScriptedPlatform::TakeKey() {
    if (waiting_.empty()) ArriveOrEnd();
    if (at_each_key) at_each_key();
    // Copied and popped before the throw, so a later TakeKey goes on with the item after the
    // signal.
    const ScriptItem item = waiting_.front();
    waiting_.pop_front();
    if (item.end_signal != 0) {
        outside_end_given = item.end_signal;
        throw OutsideEnd{item.end_signal};
    }
    return item.key;
}

void ScriptedPlatform::CheckOutsideEnd() {
    // Counts first, then tests for equality: with end_at_check 2, the first call passes, the
    // second throws and the third passes again.
    if (++checks == end_at_check) {
        outside_end_given = end_signal_at_check;
        throw OutsideEnd{end_signal_at_check};
    }
}

void ScriptedPlatform::WaitForInput() {
    if (waiting_.empty()) ArriveOrEnd();
}

void ScriptedPlatform::DiscardTypeAhead() {
    discarded += static_cast<int>(waiting_.size());
    waiting_.clear();
}

std::string ScriptedPlatform::Row(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) text.push_back(static_cast<char>(video.Char(row, column)));
    return text;
}

std::string ScriptedPlatform::AttrRow(int row) const {
    std::string attrs;
    for (int column = 1; column <= kScreenColumns; ++column) attrs.push_back(static_cast<char>(video.Attr(row, column)));
    return attrs;
}

std::vector<std::string> ScriptedPlatform::Rows() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= kScreenRows; ++row) rows.push_back(Row(row));
    return rows;
}

}  // namespace vx
