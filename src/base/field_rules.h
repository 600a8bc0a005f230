// What a person can type: the characters the line entry places and the
// length of its line, the answer rule that turns a typed line into the
// value of a field or of the menu title, and what an empty answer does.
// The editor types every value through them; the script face holds every
// value it sets to them, so that a value set from a script is one that a
// person at the editor could have typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The longest line the line entry holds, in characters.
constexpr std::size_t kLineEntryLimit = 255;

// Whether the line entry places `ch` as a typed character: codes 32 to 255
// and the control codes that have no editing task (1, 4, 15, 16, 17, 19,
// 22, 23, 24 and 25). Every other control code edits the line, ends it or
// breaks the run, or is refused with a beep; Ctrl-Z is among the refused,
// since it would end the file at its next load. Code 0 is never a typed
// character.
bool IsTypedCharacter(std::uint8_t ch);

// The answer rule: the answer a typed line gives, or nothing when the line
// is refused ("Redo from start"). Leading blanks are skipped; a line that
// then starts with a double quote gives the text up to the next double
// quote (or the end of the line), after which only blanks may follow;
// otherwise the text to the end of the line without its trailing blanks,
// and a comma in it refuses the line.
std::optional<std::string> ApplyAnswerRule(std::string_view line);

// The value a field or the menu title holds after an answer: the answer,
// or what it held (`kept`) when the answer is empty, so that no answer
// empties a value.
std::string AnsweredValue(std::string answer, const std::string& kept);

// The shortest line of typed characters, at most 255 of them, whose answer
// is `value`: the value itself where the answer rule takes it as it
// stands, else the value after a double quote; nothing when no such line
// gives it (a character the line entry does not place, a value over 255
// characters, or one that needs the quote and holds a double quote or is
// 255 characters long). The empty value is the empty line's.
std::optional<std::string> LineGiving(std::string_view value);

}  // namespace vx
