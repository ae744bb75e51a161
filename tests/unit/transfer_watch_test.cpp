// The watch over the drive transfer in flight: one line for a transfer
// that outlasts the limit, none for one that returns in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "console/catalogue.h"
#include "double/host_double.h"
#include "platform/common/drive_host.h"
#include "platform/common/transfer_watch.h"

// The watch starts its thread with the host's interruptions held off; the
// double has none to hold, and notes only whether they are held.
namespace {
bool g_held = false;
}
void drive_host_hold_signals(bool hold) { g_held = hold; }

namespace {

// A transfer in flight for this long: the watch looks at it about 30
// times per limit.
void hold_transfer(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A transfer in flight until told() holds, or 10 s at most: the watch's
// thread tells of it when the machine lets it run.
void hold_transfer_until(const std::function<bool()>& told) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!told() && std::chrono::steady_clock::now() < end) hold_transfer(0.01);
}

bool some_error_told() { return !dbl::errors().empty(); }

TEST(TransferWatch, ATransferThatDoesNotReturnIsToldOnceAndOneThatReturnsIsNot) {
    dbl::reset();
    transfer_watch_set_limit(0.5);
    transfer_watch_set_line("MKDISK", catalogue_text(kLanguageEnglish, MSG_DRIVE_NO_ANSWER),
                            catalogue_text(kLanguageEnglish, MSG_PATH_NO_ANSWER));

    transfer_watch_begin(0, "/dev/fd0", false);
    transfer_watch_end();
    hold_transfer(0.6);
    EXPECT_EQ(dbl::errors(), "");

    transfer_watch_begin(1, "/dev/sdb", false);
    hold_transfer_until(some_error_told);
    transfer_watch_end();
    EXPECT_EQ(dbl::errors(), "MKDISK: drive B: (/dev/sdb): no answer for 0.5 s\n");

    // A drive a tool gave a path is named by the path alone.
    dbl::reset();
    transfer_watch_begin(0, "t.img", true);
    hold_transfer_until(some_error_told);
    transfer_watch_end();
    EXPECT_EQ(dbl::errors(), "MKDISK: t.img: no answer for 0.5 s\n");

    // The line in the program's language, as its standard error takes it
    // (here UTF-8), and a path that would drive the terminal escaped.
    dbl::reset();
    char japanese[384];
    entry_in_form(japanese, sizeof japanese, MSG_DRIVE_NO_ANSWER, TextForm{kLanguageJapanese, true});
    transfer_watch_set_line("MKDISK", japanese, nullptr);
    transfer_watch_begin(0, "/tmp/\x1B[2J.img", false);
    hold_transfer_until(some_error_told);
    transfer_watch_end();
    EXPECT_EQ(dbl::errors(), "MKDISK: \u30C9\u30E9\u30A4\u30D6 A: (/tmp/\\x1B[2J.img): 0.5 "
                             "\u79D2\u305F\u3063\u3066\u3082\u5FDC\u7B54\u304C\u3042\u308A\u307E\u305B\u3093\n");

    transfer_watch_set_limit(30);
}

// The line is written whole before the transfer's end returns: the
// program's thread, which writes next, never meets it on standard error.
TEST(TransferWatch, ATransferEndsOnlyOnceItsLineIsWritten) {
    dbl::reset();
    transfer_watch_set_limit(0.1);
    transfer_watch_set_line("MKDISK", catalogue_text(kLanguageEnglish, MSG_DRIVE_NO_ANSWER), nullptr);
    std::atomic<bool> writing{false};
    dbl::on_error_line([&writing] {
        writing = true;
        hold_transfer(0.3);
    });

    transfer_watch_begin(0, "/dev/fd0", false);
    hold_transfer_until([&writing] { return writing.load(); });
    transfer_watch_end();
    EXPECT_EQ(dbl::errors(), "MKDISK: drive A: (/dev/fd0): no answer for 0.1 s\n");

    dbl::reset();
    transfer_watch_set_limit(30);
}

#ifndef _WIN32
// Makes this process one that can start no thread: at most one process of
// its user, which root, whom that limit does not bind, leaves for nobody.
// False where that cannot be had.
bool forbid_threads() {
    const rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) return false;
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) return true;
    pthread_join(thread, nullptr);
    return false;
}

// Where no thread can start, the transfers go on unwatched and the
// interruptions are let through again, instead of the run ending.
TEST(TransferWatch, WithoutItsThreadTheTransfersGoOnUnwatched) {
    const pid_t probe = fork();
    if (probe == 0) _exit(forbid_threads() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "no way here to forbid threads";

    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, where the watch has not started
    EXPECT_EXIT(
        {
            if (!forbid_threads()) _exit(2);
            dbl::reset();
            transfer_watch_set_limit(0.01);
            transfer_watch_begin(0, "/dev/fd0", false);
            const bool held = g_held;
            hold_transfer(0.1);
            transfer_watch_end();
            _exit(held ? 3 : !dbl::errors().empty() ? 4 : 0);
        },
        testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
