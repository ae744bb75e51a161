// The watch over the drive transfer in flight: one line for a transfer
// that outlasts the limit, none for one that returns in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "console/catalogue.h"
#include "double/host_double.h"
#include "platform/common/drive_host.h"
#include "platform/common/transfer_watch.h"

// The watch starts its thread with the host's interruptions held off; the
// double has none to hold.
void drive_host_hold_signals(bool) {}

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

}  // namespace
