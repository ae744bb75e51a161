// The assembly of a line of console input, alike on every host.
#include "platform/common/console_line.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Only the pointer is kept, so the string must stay valid for as long as reads may use it.
const char* g_answer = nullptr;

}  // namespace

void console_answer_all(const char* answer) { g_answer = answer; }

const char* console_canned_answer() { return g_answer; }

bool console_line_settled(char* buf, int cap, bool output_failed, const char* answer, int* result) {
    if (cap <= 0) {
        *result = -1;
        return true;
    }
    if (output_failed) {
        buf[0] = '\0';
        *result = -1;
        return true;
    }
    if (answer == nullptr) return false;
    snprintf(buf, static_cast<size_t>(cap), "%s", answer);
    // Echo and length come from buf, not from answer, so a cut answer is shown and counted as cut:
    // "yes\n" with cap 3 gives "ye" and 2.
    host_console_write(buf, strlen(buf));
    *result = static_cast<int>(strlen(buf));
    return true;
}

bool console_line_take(ConsoleInput* in, char* buf, int cap, int* n) {
    // One byte is kept back for the terminator: with cap 8 the loop stops at 7 bytes, and the rest
    // of the line stays in the block for the next call.
    while (*n + 1 < cap) {
        if (in->pos == in->len) return !in->ended;
        char c = in->bytes[in->pos++];
        buf[(*n)++] = c;
        if (c == '\n') return false;
    }
    return false;
}

bool console_input_refilled(ConsoleInput* in, long got) {
    if (got <= 0) {
        if (got == 0) in->ended = true;
        return false;
    }
    in->len = static_cast<size_t>(got);
    in->pos = 0;
    return true;
}

int console_line_end(char* buf, int n, bool interrupted) {
    buf[n] = '\0';
    if (interrupted) {
        buf[0] = '\0';
        return -1;
    }
    return n > 0 ? n : -1;
}
