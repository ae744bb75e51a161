// diskpack: the stops its tests make it take.  Only the tests' own build of
// the tool (diskpack-test-hooks, DISKPACK_TEST_HOOKS) has them; in the
// diskpack that ships they do nothing and read no variable.
#pragma once

// DISKPACK_TEST_PAUSE=STEP stops the process (as Ctrl-Z would) the first
// time it reaches STEP (of putting a set in place, of a check), so that a
// test can send it a signal exactly there and let it go on.  POSIX only:
// Windows has no such stop.
void test_pause(const char* step);
