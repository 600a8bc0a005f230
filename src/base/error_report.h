// Fatal errors: raised once where an operation fails, caught once at the top
// of the run, which writes the one-line report and ends the run.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "pc/platform.h"

namespace vx {

// The place of the statement that called the failing operation. Operations
// that can fail take it as a defaulted last argument, so every call site
// has a location of its own.
using Where = std::source_location;

struct FailureLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// The run-time errors the program reports, by the numbers of its report.
enum class ErrorNumber : int {
    IllegalFunctionCall = 5,
    OutOfStringSpace = 14,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    AdvancedFeatureUnavailable = 73,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

constexpr int NumberOf(ErrorNumber error) { return static_cast<int>(error); }

// A failed operation: the report's number of its error (an ErrorNumber's,
// kept as the number the report prints) and where it was called; and, where
// the error's text alone does not say why, a few words that do, for the
// line on standard error (the screen's report is the same without them).
struct Failure {
    int error = 0;
    FailureLocation where;
    std::string detail;
};

// Ctrl-C or Ctrl-Break in a line entry: nothing is saved, the run ends.
struct BreakRequest {};

// Two 16-bit numbers naming a source statement: the segment from the file's
// base name, the offset from its line and column. Stable from build to
// build, because it depends on the source text alone.
FailureLocation LocationOf(const Where& where);

[[noreturn]] void Raise(ErrorNumber error, const Where& where = Where::current());
[[noreturn]] void Raise(ErrorNumber error, std::string detail, const Where& where = Where::current());

// The message table, by the report's number; "Unprintable error" for
// numbers without a text.
std::string_view ErrorText(int error);

// "File not found in module VALDRIX  at address 1A2B:0A17"
std::string ReportLine(const Failure& failure);

// Writes the report through the machine's console output, starting on a
// new line and ending with a line end.
void WriteFatalReport(Platform& machine, const Failure& failure);

}  // namespace vx
