// The watch over the drive transfer in flight: one line for a transfer
// that outlasts the limit, none for one that returns in time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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

TEST(TransferWatch, ATransferThatDoesNotReturnIsToldOnceAndOneThatReturnsIsNot) {
    dbl::reset();
    transfer_watch_set_limit(0.5);
    transfer_watch_set_prefix("MKDISK");

    transfer_watch_begin("drive A: (/dev/fd0)");
    transfer_watch_end();
    hold_transfer(0.6);
    EXPECT_EQ(dbl::errors(), "");

    transfer_watch_begin("drive B: (/dev/sdb)");
    hold_transfer(1.5);
    transfer_watch_end();
    EXPECT_EQ(dbl::errors(), "MKDISK: drive B: (/dev/sdb): no answer for 0.5 s\n");

    transfer_watch_set_limit(30);
}

}  // namespace
