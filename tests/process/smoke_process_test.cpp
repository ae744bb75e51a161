/*
 * Started without arguments, the program must end with a nonzero status.
 */
#include <gtest/gtest.h>
#include <cstdlib>
TEST(ProcessSmoke, Runs) { EXPECT_NE(system(DISKREGEN_BIN " >/dev/null"), 0); }
