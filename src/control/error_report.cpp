/*
 * Throws numbered failures that carry their call site, and formats a caught one for the console.
 * Raise accepts any number without consulting kMessages; one that has no row shows up only when
 * ReportLine asks ErrorText for its wording.
 */
#include "control/error_report.h"

#include <array>
#include <cstdio>
#include <utility>


namespace vx {

namespace {

// The numbers are distinct, so the order of rows does not matter. The size must match the row
// count: a larger one would add entries of number 0 with empty text.
constexpr std::array<std::pair<int, std::string_view>, 19> kMessages{{
    {5, "Illegal function call"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {75, "Path/File access error"},
    {76, "Path not found"},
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

void Raise(int error, const Where& where) { throw Failure{error, LocationOf(where)}; }

std::string_view ErrorText(int error) {
    for (const auto& [number, text] : kMessages) {
        if (number == error) return text;
    }
    return "Unprintable error";
}

std::string ReportLine(const Failure& failure) {
    // Two groups of four hex digits, the colon and the closing zero fill the ten bytes exactly;
    // 16-bit values never need a fifth digit.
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
