/*
 * Checks that a run without arguments ends with exit code 1.
 */
#include <gtest/gtest.h>
#include "double/host_double.h"
TEST(Smoke, NoArgumentShowsUsage) {
    dbl::reset();
    RunResult r = run_in_process({"/tmp/MKDISK.EXE"});
    EXPECT_EQ(r.exit_code, 1);
}
