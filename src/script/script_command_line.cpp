#include "script/script_command_line.h"

#include <algorithm>
#include <optional>

#include "base/visible_name.h"

namespace vx {

namespace {

constexpr std::string_view kSetPrefix = "--set=";

std::string Quoted(std::string_view word) { return "\"" + VisibleName(word) + "\""; }

// One --set word, FIELD=TEXT, into `line`; a fault, or nothing.
std::optional<std::string> TakeSetting(std::string_view word, ScriptCommandLine& line) {
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return "--set needs FIELD=TEXT, not " + Quoted(word);
    const std::string_view name = word.substr(0, equals);
    const std::optional<FieldRef> field = FieldOfName(name);
    if (!field) {
        return Quoted(name) +
               " names no field: title, or a key (F1 to F10, ALT F1 to ALT F10) with .definition or .command";
    }
    const bool twice = std::any_of(line.settings.begin(), line.settings.end(),
                                   [&](const FieldChange& c) { return c.field == *field; });
    if (twice) return FieldName(*field) + " is set twice";
    line.settings.push_back({*field, std::string(word.substr(equals + 1))});
    return std::nullopt;
}

std::string CheckCommand(const ScriptCommandLine& line, int commands) {
    if (commands == 0) return "no command: --print, --check, --set or --apply";
    if (commands > 1) return "one command at a time: --print, --check, --set or --apply";
    if (line.json && line.command != ScriptCommand::Print) return "--json goes with --print";
    if (line.verbose && line.command != ScriptCommand::Check) return "--verbose goes with --check";
    if (line.files.empty()) {
        return line.command == ScriptCommand::Check ? "--check needs at least one FILE" : "no FILE named";
    }
    if (line.command != ScriptCommand::Check && line.files.size() > 1) {
        return "one FILE only, not " + std::to_string(line.files.size());
    }
    for (const std::string& file : line.files) {
        if (file.empty()) return "an empty FILE name";
    }
    return "";
}

}  // namespace

ParsedScriptCommandLine ParseScriptCommandLine(const std::vector<std::string>& words) {
    ParsedScriptCommandLine parsed;
    ScriptCommandLine& line = parsed.line;
    bool print = false, check = false, apply = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (options_ended || word.rfind("--", 0) != 0) {
            line.files.push_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
        } else if (word == "--print") {
            print = true;
        } else if (word == "--json") {
            line.json = true;
        } else if (word == "--check") {
            check = true;
        } else if (word == "--verbose") {
            line.verbose = true;
        } else if (word == "--apply") {
            apply = true;
        } else if (word == "--set" || word.rfind(kSetPrefix, 0) == 0) {
            std::string_view setting;
            if (word == "--set") {
                if (i + 1 == words.size()) {
                    parsed.fault = "--set needs FIELD=TEXT after it";
                    return parsed;
                }
                setting = words[++i];
            } else {
                setting = std::string_view(word).substr(kSetPrefix.size());
            }
            if (std::optional<std::string> fault = TakeSetting(setting, line)) {
                parsed.fault = std::move(*fault);
                return parsed;
            }
        } else {
            parsed.fault = "unknown option " + Quoted(word);
            return parsed;
        }
    }
    const bool set = !line.settings.empty();
    const int commands = int{print} + int{check} + int{apply} + int{set};
    if (print) line.command = ScriptCommand::Print;
    if (check) line.command = ScriptCommand::Check;
    if (apply) line.command = ScriptCommand::Apply;
    if (set) line.command = ScriptCommand::Set;
    parsed.fault = CheckCommand(line, commands);
    return parsed;
}

bool StartsScriptCommandLine(std::string_view first_word) {
    for (const std::string_view option : {"--print", "--json", "--check", "--verbose", "--set", "--apply"}) {
        if (first_word == option) return true;
    }
    return first_word.rfind(kSetPrefix, 0) == 0;
}

std::vector<std::string> ScriptUsageLines() {
    return {
        "Usage: valdrix --print [--json] FILE",
        "       valdrix --check [--verbose] FILE...",
        "       valdrix --set FIELD=TEXT [--set FIELD=TEXT ...] FILE",
        "       valdrix --apply FILE < CHANGES.json",
        "FIELD: title, or a key (F1 to F10, ALT F1 to ALT F10) with .definition or .command",
        "More in valdrix --help and man valdrix.",
    };
}

}  // namespace vx
