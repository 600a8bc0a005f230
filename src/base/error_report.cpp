#include "base/error_report.h"

#include <array>
#include <cstdio>
#include <utility>


namespace vx {

namespace {

// Every error's text, as the report words it.
constexpr std::array<std::pair<ErrorNumber, std::string_view>, 19> kMessages{{
    {ErrorNumber::IllegalFunctionCall, "Illegal function call"},
    {ErrorNumber::OutOfStringSpace, "Out of string space"},
    {ErrorNumber::DeviceTimeout, "Device timeout"},
    {ErrorNumber::DeviceFault, "Device fault"},
    {ErrorNumber::OutOfPaper, "Out of paper"},
    {ErrorNumber::BadFileNameOrNumber, "Bad file name or number"},
    {ErrorNumber::FileNotFound, "File not found"},
    {ErrorNumber::DeviceIoError, "Device I/O error"},
    {ErrorNumber::DiskFull, "Disk full"},
    {ErrorNumber::InputPastEndOfFile, "Input past end of file"},
    {ErrorNumber::BadFileName, "Bad file name"},
    {ErrorNumber::TooManyFiles, "Too many files"},
    {ErrorNumber::DeviceUnavailable, "Device unavailable"},
    {ErrorNumber::PermissionDenied, "Permission denied"},
    {ErrorNumber::DiskNotReady, "Disk not ready"},
    {ErrorNumber::DiskMediaError, "Disk-media error"},
    {ErrorNumber::AdvancedFeatureUnavailable, "Advanced feature unavailable"},
    {ErrorNumber::PathFileAccessError, "Path/File access error"},
    {ErrorNumber::PathNotFound, "Path not found"},
}};

constexpr std::string_view kModuleName = "VALDRIX ";

std::uint16_t HashName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : path) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<std::uint16_t>(h ^ (h >> 16));
}

}  // namespace

FailureLocation LocationOf(const Where& where) {
    FailureLocation loc;
    loc.segment = HashName(where.file_name());
    loc.offset = static_cast<std::uint16_t>((where.line() << 6) | (where.column() & 63));
    return loc;
}

void Raise(ErrorNumber error, const Where& where) { throw Failure{NumberOf(error), LocationOf(where), {}}; }

void Raise(ErrorNumber error, std::string detail, const Where& where) {
    throw Failure{NumberOf(error), LocationOf(where), std::move(detail)};
}

std::string_view ErrorText(int error) {
    for (const auto& [number, text] : kMessages) {
        if (NumberOf(number) == error) return text;
    }
    return "Unprintable error";
}

std::string ReportLine(const Failure& failure) {
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", failure.where.segment, failure.where.offset);
    std::string line(ErrorText(failure.error));
    line += " in ";
    line += "module ";
    line += kModuleName;
    line += " at address ";
    line += address;
    return line;
}

void WriteFatalReport(Platform& machine, const Failure& failure) {
    machine.ConsoleOut("\r\n");
    machine.ConsoleOut(ReportLine(failure));
    machine.ConsoleOut("\r\n");
}

}  // namespace vx
