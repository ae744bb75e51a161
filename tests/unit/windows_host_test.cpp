// The Windows host's own decisions: whether the console is the program's
// own window, from what the system tells of it (GetConsoleProcessList's
// count, GetConsoleMode of standard input and output), and the words of
// the Windows errors whose causes every host shares.  Built for Windows
// only.
#include <gtest/gtest.h>

#include "platform/windows/windows_support.h"
#include "support/languages.h"

namespace {

TEST(ConsoleWindow, IsTheProgramsOwnOnlyWhenNothingElseHoldsIt) {
    const struct {
        unsigned long processes;
        bool input, output;
        bool own;
    } cases[] = {
        {1, true, true, true},    // opened from Explorer or a shortcut
        {2, true, true, false},   // started at a prompt: cmd.exe holds it too
        {3, true, true, false},   // through cmd /c at a prompt
        {1, false, true, false},  // input redirected
        {1, true, false, false},  // output redirected
        {0, false, false, false}, // no console at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_window_is_own(c.processes, c.input, c.output), c.own)
            << c.processes << " processes, input " << c.input << ", output " << c.output;
}

TEST(WindowsReasons, SharedCausesReadAsOnLinux) {
    const struct {
        DWORD error;
        const char* reason;
    } cases[] = {
        {ERROR_NO_DATA, "Broken pipe"},  // writing into a pipe whose reader has gone
        {ERROR_BROKEN_PIPE, "Broken pipe"},
        {ERROR_DISK_FULL, "No space left on device"},
        {ERROR_HANDLE_DISK_FULL, "No space left on device"},
        {ERROR_SHARING_VIOLATION, "in use by another process"},
        {ERROR_LOCK_VIOLATION, "in use by another process"},
        {ERROR_FILE_NOT_FOUND, "No such file or directory"},
        {ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {ERROR_ACCESS_DENIED, "Permission denied"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_text(windows_reason(c.error)), c.reason) << c.error;
    // Any other error keeps Windows' own words.
    EXPECT_EQ(cause_of_windows_error(ERROR_INVALID_NAME), SharedCause::kNone);
    EXPECT_FALSE(reason_text(windows_reason(ERROR_INVALID_NAME)).empty());
}

}  // namespace
