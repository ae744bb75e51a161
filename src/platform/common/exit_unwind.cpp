// Exit unwinding, alike on every host; see exit_unwind.h.
#include "platform/common/exit_unwind.h"

namespace {

bool g_exit_unwinds = false;

}  // namespace

void set_exit_unwinds(bool on) { g_exit_unwinds = on; }

bool exit_unwinds() { return g_exit_unwinds; }
