// The watch over the drive transfer in flight; see transfer_watch.h.
#include "platform/common/transfer_watch.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "diskregen/text.h"
#include "platform/common/drive_host.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shared with the watching thread.  It lives until the process ends (never
// destroyed, so no destructor runs under a thread still asleep in it).
struct Watch {
    std::mutex mutex;                          // guards line, prefix, the templates and the line's writing
    char line[kNameMax + kPathMax + 512] = "";  // the line for the transfer in flight
    char prefix[kNameMax] = "";                // the program's name, which begins its lines on standard error
    char no_answer[384] = "";                   // the template of the rest (transfer_watch_set_line)
    char no_answer_by_path[384] = "";           // the same for a drive a tool gave a path
    std::atomic<int64_t> since{0};           // when it began (Clock, ns), 0 when none is in flight
    std::atomic<uint64_t> serial{0};         // transfers begun so far
    std::atomic<int64_t> limit_ns{30'000'000'000};
};

Watch* g_watch = nullptr;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void watch_transfers(Watch* w) {
    uint64_t told = 0;  // the serial of the last transfer told of
    for (;;) {
        const int64_t limit = w->limit_ns.load(std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::nanoseconds(limit / 30 > 0 ? limit / 30 : 1));
        const uint64_t serial = w->serial.load(std::memory_order_acquire);
        const int64_t since = w->since.load(std::memory_order_acquire);
        if (since == 0 || serial == told || now_ns() - since < limit) continue;
        // The line is written holding the mutex, which transfer_watch_end
        // takes: it is done before the drive call returns, so that it never
        // meets the program's thread on the console.
        std::lock_guard<std::mutex> hold(w->mutex);
        // The transfer may have ended, and another begun, meanwhile.
        if (w->serial.load(std::memory_order_acquire) != serial || w->since.load() == 0) continue;
        told = serial;
        host_error_line(w->line);
    }
}

Watch& watch() {
    if (g_watch == nullptr) {
        g_watch = new Watch;
        drive_host_hold_signals(true);
        // Where no thread can start (a limit on processes), the transfers
        // go unwatched: the run is not ended for want of its line.
        try {
            std::thread(watch_transfers, g_watch).detach();
        } catch (const std::system_error&) {
        }
        drive_host_hold_signals(false);
    }
    return *g_watch;
}

// Fills the conversions of tmpl with values into out (bounded), as the
// catalogue's templates are filled (template_conversion); the values' control
// bytes escaped.
void fill(char* out, size_t cap, const char* tmpl, const char* const* values, int count) {
    size_t used = strnlen(out, cap);
    int next = 1;
    for (const char* p = tmpl; *p != '\0' && used + 1 < cap; ++p) {
        if (*p != '%' || p[1] == '%') {
            out[used++] = *p;
            if (*p == '%') ++p;
            continue;
        }
        int number = 0;
        const char* end = template_conversion(p, &number);
        const int wanted = number != 0 ? number : next;
        ++next;
        if (wanted <= count) used += copy_escaped(out + used, cap - used, values[wanted - 1]);
        if (*end == '\0') break;
        p = end;
    }
    out[used < cap ? used : cap - 1] = '\0';
}

}  // namespace

void transfer_watch_begin(uint8_t drive, const char* path, bool by_path) {
    Watch& w = watch();
    {
        std::lock_guard<std::mutex> hold(w.mutex);
        const double seconds = static_cast<double>(w.limit_ns.load()) / 1e9;
        char limit[32];
        snprintf(limit, sizeof limit, "%g", std::round(seconds * 10) / 10);
        const char* values[] = {drive == 0 ? "A" : "B", path, limit};
        snprintf(w.line, sizeof w.line, "%s%s", w.prefix, w.prefix[0] ? ": " : "");
        fill(w.line, sizeof w.line, by_path ? w.no_answer_by_path : w.no_answer, values, 3);
        w.serial.fetch_add(1, std::memory_order_release);
        w.since.store(now_ns(), std::memory_order_release);
    }
}

void transfer_watch_end() {
    if (g_watch == nullptr) return;
    // Waits for a line being written (watch_transfers); uncontended, the
    // mutex costs no system call.
    std::lock_guard<std::mutex> hold(g_watch->mutex);
    g_watch->since.store(0, std::memory_order_release);
}

void transfer_watch_set_line(const char* prefix, const char* no_answer, const char* no_answer_by_path) {
    Watch& w = watch();
    std::lock_guard<std::mutex> hold(w.mutex);
    snprintf(w.prefix, sizeof w.prefix, "%s", prefix);
    if (no_answer != nullptr) snprintf(w.no_answer, sizeof w.no_answer, "%s", no_answer);
    if (no_answer_by_path != nullptr) snprintf(w.no_answer_by_path, sizeof w.no_answer_by_path, "%s", no_answer_by_path);
}

void transfer_watch_set_limit(double seconds) { watch().limit_ns.store(static_cast<int64_t>(seconds * 1e9)); }
