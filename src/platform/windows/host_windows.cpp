// The Windows host: console, process, clock, environment, language and
// memory.
//
// Standard output is binary: the dialogue's CP932 bytes go out unchanged
// into a pipe or file, as on POSIX.  A console window takes UTF-8, as a
// UTF-8 terminal does (the core converts), shown through WriteConsoleW, so
// that Japanese shows right whatever the console's own code page; so does
// standard error on a console window.  Answers are read by a thread of
// their own, so that the wait for one can end at Ctrl-C: a blocked read of
// a pipe cannot be cancelled reliably.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/common/console_line.h"
#include "platform/common/drive_host.h"
#include "platform/common/exit_unwind.h"
#include "platform/common/reasons.h"
#include "platform/platform.h"
#include "platform/windows/windows_support.h"

namespace {


std::atomic<int> g_signal{0};
HANDLE g_interrupted = nullptr;  // set once an interruption came; ends a wait for input
std::atomic<int> g_controls{0};  // the interruptions that came so far, each counted

// Standard input, read in blocks by the reader thread and handed out line
// by line.  The main thread asks for a block (g_want_block) and waits for
// it (g_block_ready) or for an interruption.
ConsoleInput g_input{};
HANDLE g_want_block = nullptr;
HANDLE g_block_ready = nullptr;
long g_block_got = 0;  // what the reader thread's last read gave: a count, 0 at the end, -1 on an error
bool g_block_asked = false;  // a block was asked for and has not been taken yet

// The start of a UTF-8 character that ended the last write to a console
// window, waiting for the bytes that complete it: of standard output, of
// standard error.
std::string g_pending_output;
std::string g_pending_error;

// Why the first write to standard output failed, empty while every write
// went out.
Reason g_output_error;  // zero-filled: none

// Why the C library's last write failed: the system's error that it met,
// in the words every host gives its cause (a closed pipe reaches the C
// library as "Invalid argument").  Its error notes are cleared before
// each write.
Reason stdio_write_reason() {
    const DWORD error = static_cast<DWORD>(_doserrno) != 0 ? static_cast<DWORD>(_doserrno) : GetLastError();
    if (error != 0) return windows_reason(error);
    return errno != 0 ? errno_reason(errno) : reason_of(MSG_REASON_WRITE_ERROR);
}

void clear_write_errors() {
    errno = 0;
    _doserrno = 0;
    SetLastError(ERROR_SUCCESS);
}

void note_output_failure(const Reason& why) {
    if (!reason_given(g_output_error)) g_output_error = why;
}

void flush_output() {
    clear_write_errors();
    if (fflush(stdout) != 0 || ferror(stdout)) note_output_failure(stdio_write_reason());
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
// end of input, -1 on an error or once interrupted.  closing: the wait
// before the program's own console window closes, which only an
// interruption that comes during it ends.  A block asked for by a wait
// that an interruption ended is still coming: it is waited for, never
// asked for twice (the reader would overwrite it).
long read_input_block(bool closing) {
    if (!closing && g_signal != 0) return -1;
    if (g_want_block == nullptr) {
        g_want_block = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_block_ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (g_want_block == nullptr || g_block_ready == nullptr) return -1;
        HANDLE reader = CreateThread(nullptr, 0, read_input, nullptr, 0, nullptr);
        if (reader == nullptr) return -1;
        CloseHandle(reader);
    }
    if (g_interrupted == nullptr) g_interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_interrupted == nullptr) return -1;
    if (closing) ResetEvent(g_interrupted);
    const int controls = g_controls;
    if (!g_block_asked) {
        g_block_asked = true;
        SetEvent(g_want_block);
    }
    for (;;) {
        HANDLE waits[2] = {g_block_ready, g_interrupted};
        DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            g_block_asked = false;
            return !closing && g_signal != 0 ? -1 : g_block_got;
        }
        if (woke != WAIT_OBJECT_0 + 1 || !closing || g_controls != controls) return -1;
        // Set late by the interruption that came before this wait.
        ResetEvent(g_interrupted);
    }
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
    ++g_controls;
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

// Shows UTF-8 text on a console window, a character never split: the
// start of one that ends the text waits in *pending for the next write.
// False when the console refuses it.
bool write_console(HANDLE out, std::string* pending, const char* bytes, size_t n) {
    std::string text = *pending;
    text.append(bytes, n);
    pending->clear();
    // A character cut at the end: its lead byte within the last three, and
    // fewer bytes after it than it takes.
    size_t whole = text.size();
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const size_t takes = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (takes > back) whole = text.size() - back;
        break;
    }
    pending->assign(text, whole, std::string::npos);
    if (whole == 0) return true;
    // Bytes that are not UTF-8 show as U+FFFD.
    const int len = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(whole), nullptr, 0);
    if (len <= 0) return true;
    std::wstring wide(static_cast<size_t>(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(whole), wide.data(), len);
    DWORD put = 0;
    return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) != 0;
}

}  // namespace

void host_console_write(const void* bytes, size_t n) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (console_window(out)) {
        flush_output();  // what the tool printed through stdio comes first
        if (!write_console(out, &g_pending_output, static_cast<const char*>(bytes), n))
            note_output_failure(windows_reason(GetLastError()));
        return;
    }
    clear_write_errors();
    if (fwrite(bytes, 1, n, stdout) != n) note_output_failure(stdio_write_reason());
}

void host_console_flush() { flush_output(); }

const Reason* host_console_output_failure() {
    flush_output();
    return reason_given(g_output_error) ? &g_output_error : nullptr;
}

int host_console_read_line(char* buf, int cap) {
    flush_output();
    int result = -1;
    if (console_line_settled(buf, cap, reason_given(g_output_error), g_signal == 0 ? console_canned_answer() : nullptr,
                             &result)) {
        if (result >= 0) fflush(stdout);  // the echo of an answer goes out at once
        return result;
    }
    int n = 0;
    while (console_line_take(&g_input, buf, cap, &n) && console_input_refilled(&g_input, read_input_block(false))) {
    }
    return console_line_end(buf, n, g_signal != 0);
}

bool host_console_window_is_own() {
    DWORD mode = 0;
    const bool input = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    const bool output = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    // The count of every process attached, whatever room the list has.
    DWORD ids[4];
    return console_window_is_own(GetConsoleProcessList(ids, 4), input, output);
}

int host_console_read_closing_line(char* buf, int cap) {
    flush_output();
    int result = -1;
    if (console_line_settled(buf, cap, reason_given(g_output_error), console_canned_answer(), &result)) {
        if (result >= 0) fflush(stdout);
        return result;
    }
    int n = 0;
    while (console_line_take(&g_input, buf, cap, &n) && console_input_refilled(&g_input, read_input_block(true))) {
    }
    return console_line_end(buf, n, false);
}

void host_catch_interruptions() {
    if (g_interrupted == nullptr) g_interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note_control, TRUE);
}

int host_interruption() { return g_signal; }

// Windows' console events run on a thread of their own, taken by no other.
void drive_host_hold_signals(bool) {}

void host_release_interruptions() {
    SetConsoleCtrlHandler(note_control, FALSE);
    if (g_signal != 0) ExitProcess(STATUS_CONTROL_C_EXIT);
}

// A console window that echoes what is typed shows a Ctrl-C as ^C.
bool host_console_echoes_control() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && (mode & ENABLE_ECHO_INPUT) != 0;
}

// A console window is shown UTF-8 (host_console_write); a pipe or file
// takes the dialogue's CP932 bytes as they are.
bool host_console_is_utf8() { return console_window(GetStdHandle(STD_OUTPUT_HANDLE)); }

void host_error_line(const char* text) {
    flush_output();
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (console_window(err)) {
        fflush(stderr);
        const std::string line = std::string(text) + error_line_end(text);
        write_console(err, &g_pending_error, line.data(), line.size());
        return;
    }
    fprintf(stderr, "%s%s", text, error_line_end(text));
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
    if (exit_unwinds()) throw HostExit{code};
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
    // In UTF-8, like every text of the system, from the process's own wide
    // block: the C library's getenv gives the ANSI code page's, and its
    // wide copy may be made from that.  Each value is kept so that it stays
    // valid.
    static std::map<std::string, std::string> values;
    const std::wstring wide_name = wide_of_utf8(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);  // the room it needs, its NUL included
    }
    std::string& kept = values[name];
    kept = utf8_of_wide(value.c_str());
    return kept.c_str();
}

void host_arguments(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return;
    texts.clear();
    for (int i = 0; i < n; ++i) texts.push_back(utf8_of_wide(wide[i]));
    LocalFree(wide);
    // What the user typed may be a bare name, a name without ".EXE", a path
    // through cmd's own search: the loader knows the file.
    const std::string self = windows_module_path();
    if (!self.empty()) {
        if (texts.empty())
            texts.push_back(self);
        else
            texts[0] = self;
    }
    pointers.clear();
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = pointers.data();
}

void* host_far_alloc(uint32_t size) {
    if (size == 0) return nullptr;
    return malloc(size);
}

void host_far_free(void* block) { free(block); }
