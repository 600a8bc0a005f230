#include "base/error_report.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vx {
namespace {

// Every named error keeps the number and the text the report has always
// shown for it: code that raises a name must report what a number did.
TEST(ErrorNumbers, EachNameReportsItsNumberAndText) {
    struct Case {
        ErrorNumber error;
        int number;
        std::string_view text;
    };
    const Case cases[] = {
        {ErrorNumber::IllegalFunctionCall, 5, "Illegal function call"},
        {ErrorNumber::OutOfStringSpace, 14, "Out of string space"},
        {ErrorNumber::DeviceTimeout, 24, "Device timeout"},
        {ErrorNumber::DeviceFault, 25, "Device fault"},
        {ErrorNumber::OutOfPaper, 27, "Out of paper"},
        {ErrorNumber::BadFileNameOrNumber, 52, "Bad file name or number"},
        {ErrorNumber::FileNotFound, 53, "File not found"},
        {ErrorNumber::DeviceIoError, 57, "Device I/O error"},
        {ErrorNumber::DiskFull, 61, "Disk full"},
        {ErrorNumber::InputPastEndOfFile, 62, "Input past end of file"},
        {ErrorNumber::BadFileName, 64, "Bad file name"},
        {ErrorNumber::TooManyFiles, 67, "Too many files"},
        {ErrorNumber::DeviceUnavailable, 68, "Device unavailable"},
        {ErrorNumber::PermissionDenied, 70, "Permission denied"},
        {ErrorNumber::DiskNotReady, 71, "Disk not ready"},
        {ErrorNumber::DiskMediaError, 72, "Disk-media error"},
        {ErrorNumber::AdvancedFeatureUnavailable, 73, "Advanced feature unavailable"},
        {ErrorNumber::PathFileAccessError, 75, "Path/File access error"},
        {ErrorNumber::PathNotFound, 76, "Path not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberOf(c.error), c.number) << c.text;
        EXPECT_EQ(ErrorText(c.number), c.text) << c.number;
        try {
            Raise(c.error);
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.error, c.number) << c.text;
        }
    }
    // Numbers between and beyond the named ones have no text of their own.
    for (const int number : {0, 1, 6, 54, 74, 77, 255}) EXPECT_EQ(ErrorText(number), "Unprintable error") << number;
}

}  // namespace
}  // namespace vx
