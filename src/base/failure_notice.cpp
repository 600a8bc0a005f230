#include "base/failure_notice.h"

#include "base/visible_name.h"

namespace vx {

namespace {

// Which hints a line gives: the editor's, those of the editor asked to
// create the file first (/NEW), or only those about the file's lines.
enum class Hints { Editor, EditorCreating, FileOnly };

// What the user can do about the errors a first run meets; nothing for
// the others, whose text says enough or whose cause varies.
std::string_view HintFor(int error, bool name_given, Hints hints) {
    switch (ErrorNumber{error}) {
    case ErrorNumber::BadFileNameOrNumber:
        return name_given || hints == Hints::FileOnly ? "" : "name the file after /NEW, as in: valdrix /NEW menu.def";
    case ErrorNumber::FileNotFound:
        return hints != Hints::Editor ? "" : "/NEW creates a new file";
    case ErrorNumber::InputPastEndOfFile:
        return "a definition file has 41 lines, each ended by CR LF";
    case ErrorNumber::OutOfStringSpace:
        return "a line of the file is longer than 32,767 bytes";
    default:
        return "";
    }
}

// Why, where the failure said (`detail`); else what the user can do about it.
std::string ErrorWithHint(int error, bool name_given, Hints hints, std::string_view detail = {}) {
    std::string text(ErrorText(error));
    text += " (error ";
    text += std::to_string(error);
    text += ')';
    const std::string_view hint = !detail.empty() ? detail : HintFor(error, name_given, hints);
    if (!hint.empty()) {
        text += "; ";
        text += hint;
    }
    return text;
}

std::string Notice(const Failure& failure, std::string_view path, Hints hints) {
    std::string line = "valdrix: ";
    if (!path.empty()) {
        line += VisibleName(path);
        line += ": ";
    }
    return line + ErrorWithHint(failure.error, !path.empty(), hints, failure.detail);
}

}  // namespace

std::string FailureNotice(const Failure& failure, std::string_view path, bool created) {
    return Notice(failure, path, created ? Hints::EditorCreating : Hints::Editor);
}

std::string FileFailureNotice(const Failure& failure, std::string_view path) {
    return Notice(failure, path, Hints::FileOnly);
}

std::string FileErrorText(int error) { return ErrorWithHint(error, true, Hints::FileOnly); }

}  // namespace vx
