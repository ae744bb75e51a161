// The Windows host: console, process, clock, environment, language and
// memory.
//
// Standard output is binary: the dialogue's CP932 bytes go out unchanged
// into a pipe or file, as on POSIX.  On a console window the same bytes are
// shown through WriteConsoleW, read as code page 932, so that Japanese
// shows right whatever the console's own code page.  Answers are read by a
// thread of their own, so that the wait for one can end at Ctrl-C: a
// blocked read of a pipe cannot be cancelled reliably.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/charset.h"
#include "platform/common/console_line.h"
#include "platform/platform.h"
#include "platform/windows/windows_support.h"

namespace {

bool g_exit_unwinds = false;
const char* g_answer = nullptr;

std::atomic<int> g_signal{0};
HANDLE g_interrupted = nullptr;  // set once an interruption came; ends a wait for input

// Standard input, read in blocks by the reader thread and handed out line
// by line.  The main thread asks for a block (g_want_block) and waits for
// it (g_block_ready) or for an interruption.
ConsoleInput g_input{};
HANDLE g_want_block = nullptr;
HANDLE g_block_ready = nullptr;
long g_block_got = 0;  // what the reader thread's last read gave: a count, 0 at the end, -1 on an error

// A lead byte that ended the last write to a console window, waiting for
// the byte that completes its character.
char g_pending_lead = 0;

// Why the first write to standard output failed, empty while every write
// went out.
std::string g_output_error;

void note_output_failure(const char* why) {
    if (g_output_error.empty()) g_output_error = why != nullptr && why[0] != '\0' ? why : "write error";
}

void flush_output() {
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) note_output_failure(errno != 0 ? strerror(errno) : nullptr);
}

DWORD WINAPI read_input(void*) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        WaitForSingleObject(g_want_block, INFINITE);
        DWORD got = 0;
        BOOL ok = ReadFile(in, g_input.bytes, sizeof g_input.bytes, &got, nullptr);
        // A pipe whose writer has gone ends the input like an empty read.
        g_block_got = ok ? static_cast<long>(got) : GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
        SetEvent(g_block_ready);
    }
}

// Reads the next block of standard input.  Returns the count read, 0 at
// end of input, -1 on an error or once interrupted.
long read_input_block() {
    if (g_signal != 0) return -1;
    if (g_want_block == nullptr) {
        g_want_block = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_block_ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (g_want_block == nullptr || g_block_ready == nullptr) return -1;
        HANDLE reader = CreateThread(nullptr, 0, read_input, nullptr, 0, nullptr);
        if (reader == nullptr) return -1;
        CloseHandle(reader);
    }
    if (g_interrupted == nullptr) g_interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetEvent(g_want_block);
    HANDLE waits[2] = {g_block_ready, g_interrupted};
    DWORD woke = WaitForMultipleObjects(g_interrupted != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 || g_signal != 0) return -1;
    return g_block_got;
}

BOOL WINAPI note_control(DWORD event) {
    int sig = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            sig = kSignalInterrupt;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            sig = kSignalHangUp;
            break;
        default:
            return FALSE;
    }
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    if (g_interrupted != nullptr) SetEvent(g_interrupted);
    // Windows ends the process as soon as this returns from a close: the run
    // gets until then to reach its check point and leave by its own way.
    if (sig == kSignalHangUp) Sleep(INFINITE);
    return TRUE;
}

bool console_window(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

// Shows CP932 bytes on a console window, a character never split.
void write_console(HANDLE out, const char* bytes, size_t n) {
    std::string text;
    if (g_pending_lead != 0) text += g_pending_lead;
    text.append(bytes, n);
    g_pending_lead = 0;
    // A lead byte at the end waits for the next write.
    size_t whole = 0;
    while (whole < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[whole]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && whole + 1 == text.size()) {
            g_pending_lead = text[whole];
            break;
        }
        whole += lead ? 2 : 1;
    }
    if (whole == 0) return;
    int len = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(whole), nullptr, 0);
    if (len <= 0) return;
    std::wstring wide(static_cast<size_t>(len), L'\0');
    MultiByteToWideChar(932, 0, text.data(), static_cast<int>(whole), wide.data(), len);
    DWORD put = 0;
    if (!WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr))
        note_output_failure(windows_reason(GetLastError()).c_str());
}

}  // namespace

void host_console_write(const void* bytes, size_t n) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (console_window(out)) {
        flush_output();  // what the tool printed through stdio comes first
        write_console(out, static_cast<const char*>(bytes), n);
        return;
    }
    errno = 0;
    if (fwrite(bytes, 1, n, stdout) != n) note_output_failure(errno != 0 ? strerror(errno) : nullptr);
}

void host_set_exit_unwinds(bool on) { g_exit_unwinds = on; }

void host_console_flush() { flush_output(); }

const char* host_console_output_failure() {
    flush_output();
    return g_output_error.empty() ? nullptr : g_output_error.c_str();
}

void host_console_answer_all(const char* answer) { g_answer = answer; }

int host_console_read_line(char* buf, int cap) {
    flush_output();
    int result = -1;
    if (console_line_settled(buf, cap, !g_output_error.empty(), g_signal == 0 ? g_answer : nullptr, &result)) {
        if (result >= 0) fflush(stdout);  // the echo of an answer goes out at once
        return result;
    }
    int n = 0;
    while (console_line_take(&g_input, buf, cap, &n) && console_input_refilled(&g_input, read_input_block())) {
    }
    return console_line_end(buf, n, g_signal != 0);
}

void host_catch_interruptions() {
    if (g_interrupted == nullptr) g_interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note_control, TRUE);
}

int host_interruption() { return g_signal; }

// A console window that echoes what is typed shows a Ctrl-C as ^C.
bool host_console_echoes_control() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && (mode & ENABLE_ECHO_INPUT) != 0;
}

// A console window shows the CP932 bytes itself (host_console_write), and
// a pipe or file takes them as they are: nothing is converted to UTF-8.
bool host_console_is_utf8() { return false; }

HostConversion host_cp932_to_utf8(const char** in, size_t* in_left, char** out, size_t* out_left) {
    return charset_cp932_to_utf8(in, in_left, out, out_left);
}

HostConversion host_utf8_to_cp932(const char** in, size_t* in_left, char** out, size_t* out_left) {
    return charset_utf8_to_cp932(in, in_left, out, out_left);
}

void host_error_line(const char* text) {
    flush_output();
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

static bool g_output_was_closed = false;

void host_guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) < 0) {
            if (fd == 1) g_output_was_closed = true;
            // The lowest free descriptor is fd itself: the ones below are open.
            int got = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (got < 0) _exit(1);
            if (got != fd) {
                if (_dup2(got, fd) != 0) _exit(1);
                _close(got);
            }
        }
        // Bytes as they are: no line end becomes CR LF on the way.
        _setmode(fd, _O_BINARY);
    }
}

bool host_standard_output_was_closed() { return g_output_was_closed; }

void host_exit(int code) {
    fflush(stdout);
    if (g_exit_unwinds) throw HostExit{code};
    exit(code);
}

void host_local_time(HostTime* t) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    t->year = now.wYear;
    t->month = now.wMonth;
    t->day = now.wDay;
    t->hour = now.wHour;
    t->minute = now.wMinute;
    t->second = now.wSecond;
}

const char* host_ui_language() {
    static char name[LOCALE_NAME_MAX_LENGTH * 3];
    if (name[0] == '\0') {
        LANGID id = GetUserDefaultUILanguage();
        wchar_t wide[LOCALE_NAME_MAX_LENGTH];
        if (LCIDToLocaleName(MAKELCID(id, SORT_DEFAULT), wide, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
            snprintf(name, sizeof name, "%s", utf8_of_wide(wide).c_str());
        } else {
            snprintf(name, sizeof name, "%s", PRIMARYLANGID(id) == LANG_JAPANESE ? "ja" : "en");
        }
    }
    return name;
}

const char* host_getenv(const char* name) {
    // In UTF-8, like every text of the system; the C library's getenv gives
    // the ANSI code page's.  Each value is kept so that it stays valid.
    static std::map<std::string, std::string> values;
    const wchar_t* value = _wgetenv(wide_of_utf8(name).c_str());
    if (value == nullptr) return nullptr;
    std::string& kept = values[name];
    kept = utf8_of_wide(value);
    return kept.c_str();
}

void* host_far_alloc(uint32_t size) {
    if (size == 0) return nullptr;
    return malloc(size);
}

void host_far_free(void* block) { free(block); }
