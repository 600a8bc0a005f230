#include "run/failure_notice.h"

#include "base/visible_name.h"

namespace vx {

namespace {

// What the user can do about the errors a first run meets; nothing for
// the others, whose text says enough or whose cause varies.
std::string_view HintFor(int error, bool name_given, bool created) {
    switch (ErrorNumber{error}) {
    case ErrorNumber::BadFileNameOrNumber:
        return name_given ? "" : "name the file after /NEW, as in: valdrix /NEW menu.def";
    case ErrorNumber::FileNotFound:
        return created ? "" : "/NEW creates a new file";
    case ErrorNumber::InputPastEndOfFile:
        return "a definition file has 41 lines, each ended by CR LF";
    case ErrorNumber::OutOfStringSpace:
        return "a line of the file is longer than 32,767 bytes";
    default:
        return "";
    }
}

}  // namespace

std::string FailureNotice(const Failure& failure, std::string_view path, bool created) {
    std::string line = "valdrix: ";
    if (!path.empty()) {
        line += VisibleName(path);
        line += ": ";
    }
    line += ErrorText(failure.error);
    line += " (error ";
    line += std::to_string(failure.error);
    line += ')';
    // Why, where the failure said; else what the user can do about it.
    const std::string_view hint =
        !failure.detail.empty() ? std::string_view(failure.detail) : HintFor(failure.error, !path.empty(), created);
    if (!hint.empty()) {
        line += "; ";
        line += hint;
    }
    return line;
}

}  // namespace vx
