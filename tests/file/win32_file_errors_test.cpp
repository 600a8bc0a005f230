// The report numbers of Windows system errors: the same as the POSIX
// errors of the same cause give.
#include "file/win32_file_errors.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Runs a table of Windows error codes through FileErrorForWin32 and NumberOf and compares the
// report number of each row. The number can depend on the use as well as the code: error 2 gives
// 53 when reading but 76 when writing. A missing directory also turns the reading case into 76.
TEST(Win32FileErrors, SystemErrorsGiveTheSameReportNumbersAsElsewhere) {
    // Error 9999 is listed for both uses, expecting 53 for a read and 57 for a write.
    const struct {
        unsigned long error;
        FileUse use;
        bool directory_missing;
        int number;
    } cases[] = {
        {2, FileUse::Read, false, 53},    {2, FileUse::Read, true, 76},     {2, FileUse::Write, false, 76},
        {3, FileUse::Read, false, 76},    {3, FileUse::Write, false, 76},   {5, FileUse::Read, false, 75},
        {5, FileUse::Write, false, 75},   {32, FileUse::Read, false, 70},   {33, FileUse::Write, false, 70},
        {19, FileUse::Write, false, 70},  {112, FileUse::Write, false, 61}, {39, FileUse::Write, false, 61},
        {1295, FileUse::Write, false, 61}, {4, FileUse::Read, false, 67},   {123, FileUse::Read, false, 64},
        {206, FileUse::Write, false, 64}, {21, FileUse::Read, false, 71},   {23, FileUse::Read, false, 72},
        {1117, FileUse::Write, false, 57}, {15, FileUse::Read, false, 68},  {9999, FileUse::Read, false, 53},
        {9999, FileUse::Write, false, 57},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberOf(FileErrorForWin32(c.error, c.use, c.directory_missing)), c.number)
            << c.error << (c.use == FileUse::Read ? " reading" : " writing");
    }
}

}  // namespace
}  // namespace vx
