// Whole-track transfers: numbering from the geometry of the first boot
// sector read, the one-drive machine, status bytes and the trace line of a
// failed transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/catalogue.h"
#include "console/prompt.h"
#include "diskette/track_io.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "support/languages.h"
#include "support/rows.h"

namespace {

// Builds a raw image whose sector 0 holds only the BPB and whose later sectors are filled with the
// low byte of their own number, so one byte of a buffer tells which sector was read: sector 2862
// is filled with 2862 % 256 = 46.
std::vector<uint8_t> formatted(uint16_t sectors_per_track, uint16_t heads, uint16_t total) {
    std::vector<uint8_t> image(uint32_t{total} * 512, 0);
    Bpb b{512, 1, 1, 2, 224, total, 0xF0, 9, sectors_per_track, heads};
    bpb_to_bytes(b, image.data() + kBpbOffsetInBootSector);
    for (size_t i = 512; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 512);
    return image;
}

// Drive 0 holds 18 sectors per track and drive 1 holds 9, so a start sector shows which geometry
// numbered it. The buffer fits the longest track asked for here, 18 sectors.
struct TrackIoTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::vector<uint8_t> buffer = std::vector<uint8_t>(18 * 512);
    void SetUp() override {
        // The double's state outlives a test, so it is cleared before the diskettes are loaded.
        dbl::reset();
        english_run(*rs);
        dbl::load_drive(0, formatted(18, 2, 2880));
        dbl::load_drive(1, formatted(9, 2, 1440));
    }
};

TEST_F(TrackIoTest, FirstReadLoadsTheGeometryOnceAndNumbersEveryLaterTrack) {
    EXPECT_EQ(read_track(*rs, 0, 0, 0, 1, buffer.data()), 0);
    EXPECT_EQ(bpb_from_bytes(rs->geometry_sector + kBpbOffsetInBootSector).sectors_per_track, 18);
    EXPECT_EQ(read_track(*rs, 0, 79, 1, 18, buffer.data()), 0);
    EXPECT_EQ(write_track(*rs, 0, 3, 1, 18, buffer.data()), 0);
    const auto& t = dbl::transfers();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].kind, 'R');
    EXPECT_EQ(t[0].start, 0u);  // geometry
    EXPECT_EQ(t[1].start, 0u);  // the boot sector asked for
    // Cylinder 79, head 1 is track 79 * 2 + 1 = 159, and 159 * 18 = 2862.
    EXPECT_EQ(t[2].start, 2862u);
    EXPECT_EQ(t[2].count, 18);
    EXPECT_EQ(buffer[0], 2862 % 256);
    EXPECT_EQ(t[3].kind, 'W');
    // (3 * 2 + 1) * 18 = 126. With four transfers in all, the write read no geometry of its own.
    EXPECT_EQ(t[3].start, 126u);
}

TEST_F(TrackIoTest, GeometryStaysThatOfTheFirstDisketteRead) {
    ASSERT_EQ(read_track(*rs, 0, 0, 0, 1, buffer.data()), 0);
    ASSERT_EQ(read_track(*rs, 1, 1, 0, 9, buffer.data()), 0);
    EXPECT_EQ(dbl::transfers().back().drive, 1);
    // Cylinder 1, head 0 is track 2: 2 * 18 = 36, where B:'s own 9 sectors would give 18.
    EXPECT_EQ(dbl::transfers().back().start, 36u);  // 18 sectors and 2 heads, not B:'s 9
}

struct DriveCountRow {
    const char* name;
    int drives;
};
const DriveCountRow kDriveCountRows[] = {{"no drive", 0}, {"one drive", 1}, {"two drives", 2}};

// Takes the parameter through WithParamInterface because TrackIoTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
struct DriveB : TrackIoTest, ::testing::WithParamInterface<DriveCountRow> {};

TEST_P(DriveB, GoesToDriveAOnAOneDriveMachine) {
    const int drives = GetParam().drives;
    dbl::set_drive_count(drives);
    read_track(*rs, 1, 0, 0, 1, buffer.data());
    write_track(*rs, 1, 0, 0, 1, buffer.data());
    // The loop also covers the geometry read that the first read_track sets off.
    for (const auto& t : dbl::transfers()) EXPECT_EQ(t.drive, drives < 2 ? 0 : 1);
    // A prompt for B: tells the host of the drive those transfers reached.
    dbl::set_input("\n");
    // The Enter that answers this prompt has to be queued before the call.
    ensure_diskette(*rs, 1, kCodeTarget);
    EXPECT_EQ(dbl::disk_changes(drives < 2 ? 0 : 1), 1);
    EXPECT_EQ(dbl::disk_changes(drives < 2 ? 1 : 0), 0);
    // A failure names B:, which the run was given, and the drive it is.
    copy_text(rs->program_name, sizeof rs->program_name, "MKDISK");
    // Empties the drive that B: stands for, so the write below fails with 0x80 on each machine.
    dbl::eject_drive(drives < 2 ? 0 : 1);
    EXPECT_EQ(write_track(*rs, 1, 0, 0, 1, buffer.data()), 0x80);
    EXPECT_EQ(dbl::errors(), drives < 2 ? "MKDISK: drive B: is drive A: here, there being no drive B: (set "
                                          "DISKREGEN_DRIVE_B to give it one): drive A: (in-memory diskette): no diskette\n"
                                        : "MKDISK: drive B: (in-memory diskette): no diskette\n");
}

INSTANTIATE_TEST_SUITE_P(Machines, DriveB, ::testing::ValuesIn(kDriveCountRows), RowName());

// A failed geometry read must leave nothing behind that a later call could take for a loaded
// geometry.
TEST_F(TrackIoTest, FailedGeometryReadIsRetriedByTheNextRead) {
    dbl::disk_faults().fail_boot_reads = 1;
    EXPECT_NE(read_track(*rs, 0, 1, 0, 18, buffer.data()), 0);
    EXPECT_EQ(dbl::transfers().size(), 1u);  // the track itself was not attempted
    // Still zero after the failure, so the next read fetches the boot sector again.
    EXPECT_EQ(bpb_from_bytes(rs->geometry_sector + kBpbOffsetInBootSector).bytes_per_sector, 0);
    EXPECT_EQ(read_track(*rs, 0, 1, 0, 18, buffer.data()), 0);
    EXPECT_EQ(dbl::transfers().size(), 3u);  // the boot sector again, then the track
    EXPECT_EQ(dbl::transfers().back().start, 36u);
}

TEST_F(TrackIoTest, StatusIsTheDeviceByteAndNeverZeroOnFailure) {
    // Loads the geometry first, so that the statuses below come from the transfers asked for.
    ASSERT_EQ(read_track(*rs, 0, 0, 0, 1, buffer.data()), 0);
    dbl::disk_faults().write_protected = true;
    EXPECT_EQ(write_track(*rs, 0, 0, 0, 18, buffer.data()), 0x03);
    // Cylinder 80 starts at 80 * 2 * 18 = 2880, one past the last sector, 2879. Write protection
    // is still on and does not affect a read.
    EXPECT_EQ(read_track(*rs, 0, 80, 0, 18, buffer.data()), 0x04);  // beyond the end
    dbl::eject_drive(0);
    EXPECT_EQ(read_track(*rs, 0, 0, 0, 1, buffer.data()), 0x80);
    EXPECT_EQ(flush_drive(*rs, 0), 0x80);
}

}  // namespace
