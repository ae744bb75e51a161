// The tests' stops (test_hooks.h), compiled into each diskpack program on
// its own: with DISKPACK_TEST_HOOKS into the tests' build alone.
#include "test_hooks.h"

#if DISKPACK_TEST_HOOKS
#include <signal.h>

#include <cstdlib>
#include <cstring>

void test_pause(const char* step) {
    static bool paused = false;
    const char* want = getenv("DISKPACK_TEST_PAUSE");
    if (paused || want == nullptr || strcmp(want, step) != 0) return;
    paused = true;
    raise(SIGSTOP);
}
#else
void test_pause(const char*) {}
#endif
