// Whether the Windows console is the program's own window, from what the
// system tells of it (GetConsoleProcessList's count, GetConsoleMode of
// standard input and output).  Built for Windows only.
#include <gtest/gtest.h>

#include "platform/windows/windows_support.h"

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

}  // namespace
