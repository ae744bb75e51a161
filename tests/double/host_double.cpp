// Console, process, clock, environment and memory of the test double.
#include "double/host_double.h"
#include "platform/common/console_line.h"
#include "platform/common/exit_unwind.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>


namespace {

struct DoubleState {
    std::string input;
    size_t input_pos = 0;
    std::string output;
    std::string errors;  // under g_errors_mutex
    std::function<void()> on_error_line;
    int reads = 0;
    std::function<void(int, const std::string&)> on_read;
    bool utf8 = false;
    std::map<std::string, std::string> env;
    std::string ui_language;
    HostTime time{2026, 12, 20, 3, 33, 0};
    std::function<bool(uint32_t)> allow;
    std::set<void*> blocks;
    int signal = 0;
    int catch_calls = 0;
    std::string output_failure;  // empty while standard output works
    bool echoes_control = false;
    bool own_window = false;
    int closing_reads = 0;

    DoubleState() = default;
    // Declaring the move assignment also deletes copying, so the same blocks cannot be listed, and
    // freed, by two states.
    DoubleState& operator=(DoubleState&&) = default;
    // What the last run of the process left allocated goes at exit too, so
    // that the leak checker reports only real leaks.
    ~DoubleState() {
        for (void* b : blocks) free(b);
    }
};

DoubleState& st() {
    static DoubleState s;
    return s;
}

// The watch over transfers writes its line from a thread of its own while
// a test looks for it.
std::mutex g_errors_mutex;

}  // namespace

namespace dbl {

void reset_drives();  // disk_double.cpp

void reset() {
    DoubleState& s = st();
    // Freed by hand because assigning a new state does not run the destructor of the old one; the
    // pointers would just be dropped.
    for (void* b : s.blocks) free(b);
    s.blocks.clear();
    s = DoubleState{};
    host_close_all();
    // The drives keep their state apart from DoubleState, so the assignment above does not reach
    // it.
    reset_drives();
}

void set_input(const std::string& text) {
    st().input = text;
    st().input_pos = 0;
}
std::string output() { return st().output; }
std::string errors() {
    std::lock_guard<std::mutex> hold(g_errors_mutex);
    return st().errors;
}
void on_error_line(std::function<void()> hook) { st().on_error_line = std::move(hook); }
int reads() { return st().reads; }
void on_read(std::function<void(int, const std::string&)> hook) { st().on_read = std::move(hook); }
void set_utf8(bool utf8) { st().utf8 = utf8; }
void set_env(const std::string& name, const std::string& value) { st().env[name] = value; }
void set_ui_language(const std::string& name) { st().ui_language = name; }
void set_time(const HostTime& t) { st().time = t; }
void set_alloc_policy(std::function<bool(uint32_t)> allow) { st().allow = std::move(allow); }
size_t live_allocations() { return st().blocks.size(); }
void interrupt(int sig) {
    if (st().signal == 0) st().signal = sig;
}
int catch_calls() { return st().catch_calls; }
void fail_output(const std::string& reason) { st().output_failure = reason; }
void set_console_echoes_control(bool echoes) { st().echoes_control = echoes; }
void set_console_own_window(bool own) { st().own_window = own; }
int closing_reads() { return st().closing_reads; }

}  // namespace dbl

void host_console_write(const void* bytes, size_t n) {
    // After a failure the captured output stays as it was at that moment.
    if (!st().output_failure.empty()) return;
    st().output.append(static_cast<const char*>(bytes), n);
}

void host_console_flush() {}

const Reason* host_console_output_failure() {
    if (st().output_failure.empty()) return nullptr;
    static Reason reason;
    reason_make(&reason, MSG_SYSTEM_REASON, {st().output_failure.c_str()});
    return &reason;
}

namespace {

// One line of the scripted input into buf; -1 at its end.
int take_line(char* buf, int cap) {
    DoubleState& s = st();
    if (s.input_pos >= s.input.size()) {
        buf[0] = '\0';
        return -1;
    }
    size_t n = 0;
    while (n + 1 < static_cast<size_t>(cap) && s.input_pos < s.input.size()) {
        char c = s.input[s.input_pos++];
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

int host_console_read_line(char* buf, int cap) {
    DoubleState& s = st();
    int index = s.reads++;
    if (s.on_read) s.on_read(index, s.output);
    if (cap <= 0) return -1;
    if (s.signal != 0 || !s.output_failure.empty()) {
        buf[0] = '\0';
        return -1;
    }
    return take_line(buf, cap);
}

bool host_console_window_is_own() { return st().own_window; }

// The interruption that ended the run does not end this wait.
int host_console_read_closing_line(char* buf, int cap) {
    ++st().closing_reads;
    if (cap <= 0) return -1;
    if (!st().output_failure.empty()) {
        buf[0] = '\0';
        return -1;
    }
    return take_line(buf, cap);
}

bool host_console_is_utf8() { return st().utf8; }

void host_catch_interruptions() { ++st().catch_calls; }
int host_interruption() { return st().signal; }
// The double's process ends as an interrupted run does: by its exit.
void host_release_interruptions() {
    if (st().signal != 0) host_exit(128 + st().signal);
}
bool host_console_echoes_control() { return st().echoes_control; }

void host_error_line(const char* text) {
    if (st().on_error_line) st().on_error_line();
    std::lock_guard<std::mutex> hold(g_errors_mutex);
    st().errors += text;
    st().errors += error_line_end(text);
}

// Thrown rather than ending the process, so the test goes on and objects on the stack are
// destroyed on the way out.
void host_exit(int code) { throw HostExit{code}; }

// The test process's own descriptors are the test runner's.
void host_guard_standard_descriptors() {}

bool host_standard_output_was_closed() { return false; }

void host_local_time(HostTime* t) { *t = st().time; }

// None unless a test gives one: the double's environment names the
// language, as on POSIX.
const char* host_ui_language() { return st().ui_language.empty() ? nullptr : st().ui_language.c_str(); }

const char* host_getenv(const char* name) {
    // Looked up with find, as indexing would add an empty entry for each name asked. A variable
    // set to empty text gives an empty string, not null.
    auto it = st().env.find(name);
    return it == st().env.end() ? nullptr : it->second.c_str();
}

void* host_far_alloc(uint32_t size) {
    // Refused before the policy is asked, because malloc may return a usable pointer for 0 bytes.
    if (size == 0) return nullptr;
    if (st().allow && !st().allow(size)) return nullptr;
    void* b = malloc(size);
    if (b != nullptr) st().blocks.insert(b);
    return b;
}

void host_far_free(void* block) {
    if (block == nullptr) return;
    // Taken off the list as it is freed, so neither reset nor the destructor frees it a second
    // time.
    st().blocks.erase(block);
    free(block);
}

