// The POSIX host: console, process, clock, environment and memory.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/common/console_line.h"
#include "platform/common/drive_host.h"
#include "platform/common/exit_unwind.h"
#include "platform/common/reasons.h"
#include "platform/platform.h"

// The system numbers interruptions as POSIX does.
static_assert(kSignalHangUp == SIGHUP && kSignalInterrupt == SIGINT && kSignalTerminate == SIGTERM);

namespace {


volatile sig_atomic_t g_signal = 0;

// The first failed write to standard output (an errno value), 0 while
// every write went out.
int g_output_error = 0;

void note_output_failure() {
    if (g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
}

void flush_output() {
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) note_output_failure();
}

// Standard input, read in blocks and handed out line by line.
ConsoleInput g_input{};

// The thread that caught the interruptions: the program's, which waits for
// input.  The kernel gives a signal to any thread that does not block it;
// the watch over drive transfers starts with them blocked
// (drive_host_hold_signals), but any other thread that takes one passes
// it on to the program's thread, whose wait (ppoll) it must end; it stays
// pending there until that wait lets it in.
pthread_t g_program_thread;
volatile sig_atomic_t g_program_thread_known = 0;

void note_signal(int sig) {
    if (g_signal == 0) g_signal = sig;
    if (g_program_thread_known && !pthread_equal(pthread_self(), g_program_thread)) pthread_kill(g_program_thread, sig);
}

// The interruptions, and which of them host_catch_interruptions caught
// (for host_release_interruptions).
const int kInterruptionSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool g_caught[std::size(kInterruptionSignals)];

void interruption_set(sigset_t* set) {
    sigemptyset(set);
    for (int sig : kInterruptionSignals) sigaddset(set, sig);
}

// Reads the next block of standard input.  The wait is ppoll with the
// interruption signals let through only while it waits, so that a signal
// that came before it is seen at once and one that comes during it ends
// it.  Returns the count read, 0 at end of input, -1 on an error or once
// interrupted.
ssize_t read_input_block() {
    sigset_t block;
    sigset_t old;
    interruption_set(&block);
    sigprocmask(SIG_BLOCK, &block, &old);
    ssize_t got = -1;
    if (g_signal == 0) {
        struct pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready = ppoll(&p, 1, nullptr, &old);
        if (ready >= 0 || errno != EINTR) {
            do {
                got = read(STDIN_FILENO, g_input.bytes, sizeof g_input.bytes);
            } while (got < 0 && errno == EINTR && g_signal == 0);
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return g_signal != 0 ? -1 : got;
}

// True when the len bytes of codeset name UTF-8 ("UTF-8" or "utf8", in any
// case).
bool codeset_is_utf8(const char* codeset, size_t len) {
    return (len == 5 && strncasecmp(codeset, "utf-8", 5) == 0) || (len == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

// True when the codeset part of a locale name ("ja_JP.UTF-8@euro": the text
// between "." and "@") names UTF-8.
bool name_says_utf8(const char* name) {
    const char* dot = strchr(name, '.');
    if (dot == nullptr) return false;
    const char* codeset = dot + 1;
    return codeset_is_utf8(codeset, strcspn(codeset, "@"));
}

}  // namespace

void host_console_write(const void* bytes, size_t n) {
    errno = 0;
    if (fwrite(bytes, 1, n, stdout) != n) note_output_failure();
}


void host_console_flush() { flush_output(); }

const Reason* host_console_output_failure() {
    flush_output();
    if (g_output_error == 0) return nullptr;
    static Reason reason;
    reason = errno_reason(g_output_error);
    return &reason;
}


int host_console_read_line(char* buf, int cap) {
    flush_output();
    int result = -1;
    if (console_line_settled(buf, cap, g_output_error != 0, g_signal == 0 ? console_canned_answer() : nullptr, &result)) {
        if (result >= 0) flush_output();  // the echo of an answer goes out at once
        return result;
    }
    int n = 0;
    while (console_line_take(&g_input, buf, cap, &n) && console_input_refilled(&g_input, read_input_block())) {
    }
    return console_line_end(buf, n, g_signal != 0);
}

// A terminal outlives the program that ran in it.
bool host_console_window_is_own() { return false; }

// Never asked for here (no window is the program's own).
int host_console_read_closing_line(char* buf, int cap) { return host_console_read_line(buf, cap); }

void host_catch_interruptions() {
    g_program_thread = pthread_self();
    g_program_thread_known = 1;
    for (size_t i = 0; i < std::size(kInterruptionSignals); ++i) {
        const int sig = kInterruptionSignals[i];
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup, a background job
        g_caught[i] = true;
        struct sigaction sa{};
        sa.sa_handler = note_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: the wait for input must end
        sigaction(sig, &sa, nullptr);
    }
    // A reader of standard output that goes away (| head) makes the next
    // write fail, to be reported, rather than end the process unannounced.
    signal(SIGPIPE, SIG_IGN);
}

int host_interruption() { return g_signal; }

void drive_host_hold_signals(bool hold) {
    static sigset_t s_before;
    if (!hold) {
        pthread_sigmask(SIG_SETMASK, &s_before, nullptr);
        return;
    }
    sigset_t set;
    interruption_set(&set);
    pthread_sigmask(SIG_BLOCK, &set, &s_before);
}

void host_release_interruptions() {
    for (size_t i = 0; i < std::size(kInterruptionSignals); ++i) {
        if (!g_caught[i]) continue;
        signal(kInterruptionSignals[i], SIG_DFL);
        g_caught[i] = false;
    }
    if (g_signal != 0) raise(g_signal);
}

bool host_console_echoes_control() {
    struct termios t {};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return false;
    return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ECHOCTL) != 0;
}

// The name the user chose says what the terminal takes: the first set of
// LC_ALL, LC_CTYPE and LANG, installed or not.  No locale is set (nor its
// files read) for it: a run needs no more than the name.
bool host_console_is_utf8() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = getenv(var);
        if (name != nullptr && name[0] != '\0') return name_says_utf8(name);
    }
    return false;
}

void host_error_line(const char* text) {
    flush_output();
    fprintf(stderr, "%s%s", text, error_line_end(text));
}

void host_arguments(int*, char***) {}

static bool g_output_was_closed = false;

void host_guard_standard_descriptors() {
    signal(SIGXFSZ, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) g_output_was_closed = true;
        // The lowest free descriptor is fd itself: the ones below are open.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got == fd) continue;
        if (got >= 0) close(got);
        _exit(1);
    }
}

bool host_standard_output_was_closed() { return g_output_was_closed; }

