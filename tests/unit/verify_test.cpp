// Checking a target against a set's image on the double's in-memory
// drives: the format refused before anything past the boot sector is read,
// a track that fails whole read again sector by sector, the volume ID
// aside, a target cut short, and an interruption between two sectors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "diskregen/records.h"
#include "double/host_double.h"
#include "formats.h"
#include "verify.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 720 KB image (80 x 2 x 9) whose sectors all differ: each holds its
// number.
Bytes image_of(const char* format) {
    Bpb b{};
    EXPECT_TRUE(named_format(format, &b));
    Bytes image(size_t{b.total_sectors} * 512);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 512 + i % 7);
    bpb_to_bytes(b, image.data() + kBpbOffsetInBootSector);
    return image;
}

struct VerifyTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    Bytes image = image_of("720");
    Bpb format = bpb_from_bytes(image.data() + kBpbOffsetInBootSector);
    TargetCheck check;
    std::string why;
    Bpb target{};
    void SetUp() override {
        rs = std::make_unique<RunState>();
        dbl::reset();
        fill_message_catalogue(*rs);
        rs->console_silent = true;
    }
    // The reason of a refused or failed start, as the report says it.
    CheckStart begin() {
        Reason reason;
        const CheckStart start = begin_target_check(*rs, 0, format, image, false, &check, &reason, &target);
        why = say(reason, kScriptSpeech);
        return start;
    }
    void run_all() {
        while (check_next_track(*rs, &check)) {
        }
    }
};

TEST_F(VerifyTest, AnEqualTargetIsEqualWhateverItsVolumeId) {
    Bytes copy = image;
    copy[kVolumeIdOffset] ^= 0xFF;
    copy[kVolumeIdOffset + 3] ^= 0x55;
    dbl::load_drive(0, copy);
    ASSERT_EQ(begin(), CheckStart::kReady) << why;
    run_all();
    EXPECT_EQ(check.tracks_checked, 160u);
    EXPECT_EQ(count_checks(check).equal(), 1440u);
    // Every track in one read, after the boot sector's two (geometry, then itself).
    EXPECT_EQ(dbl::transfers().size(), 2u + 160u);
    EXPECT_EQ(dbl::drive_geometry(0).sectors_per_track, 9);  // the set's layout given to the drive
}

TEST_F(VerifyTest, ATrackThatFailsWholeIsReadSectorBySector) {
    Bytes copy = image;
    copy[(20 * 9 + 3) * 512 + 100] ^= 1;  // track 10.0, its sector 4 differs
    copy[kVolumeIdOffset - 1] ^= 1;       // a byte of the boot sector beside the volume ID
    dbl::load_drive(0, copy);
    dbl::disk_faults().bad_sectors = {20 * 9 + 5, 20 * 9 + 8, 1439};  // 10.0.6, 10.0.9 and the last
    ASSERT_EQ(begin(), CheckStart::kReady) << why;
    run_all();
    const CheckCounts n = count_checks(check);
    EXPECT_EQ(n.unreadable(), 3u);
    EXPECT_EQ(n.differing(), 2u);
    EXPECT_EQ(n.equal(), 1440u - 5u);
    EXPECT_EQ(check.sectors[0], SectorCheck::kDiffers);
    EXPECT_EQ(check.sectors[183], SectorCheck::kDiffers);  // read on its own, beside the bad ones
    EXPECT_EQ(check.sectors[185], SectorCheck::kUnreadable);
    EXPECT_EQ(check.sectors[188], SectorCheck::kUnreadable);
    EXPECT_EQ(check.sectors[1439], SectorCheck::kUnreadable);
    EXPECT_EQ(check.reasons[185], "drive A: (in-memory diskette): read fault at sector 185");
    EXPECT_EQ(check.reasons[184], "");
    // The bad track: once whole, then each of its 9 sectors alone.
    size_t single = 0;
    for (const dbl::Transfer& t : dbl::transfers())
        if (t.start >= 180 && t.start < 189 && t.count == 1) ++single;
    EXPECT_EQ(single, 9u);
    // Silent, the track access leaves each failure for the report to tell.
    EXPECT_EQ(dbl::errors(), "");
}

TEST_F(VerifyTest, AnotherFormatIsRefusedAfterTheBootSectorAlone) {
    struct Row {
        const char* name;
        Bytes target;
        const char* why;
    };
    Bytes blank(512 * 2880, 0);
    for (const Row& row : {Row{"1.44 MB", image_of("1440"), "a 1.44 MB diskette (80 x 2 x 18); the set needs 720 KB"},
                           Row{"unformatted", blank, "not formatted (no boot sector)"}}) {
        SCOPED_TRACE(row.name);
        SetUp();
        dbl::load_drive(0, row.target);
        EXPECT_EQ(begin(), CheckStart::kRefused);
        EXPECT_NE(why.find(row.why), std::string::npos) << why;
        for (const dbl::Transfer& t : dbl::transfers()) EXPECT_EQ(t.start, 0u);
        EXPECT_EQ(dbl::drive_geometry(0).sectors_per_track, 0);  // no layout given
    }
}

TEST_F(VerifyTest, ABootSectorThatCannotBeReadFailsTheCheck) {
    dbl::load_drive(0, image);
    dbl::disk_faults().fail_boot_reads = 5;
    EXPECT_EQ(begin(), CheckStart::kFailed);
    EXPECT_EQ(why, "drive A: (in-memory diskette): read fault");
    dbl::eject_drive(0);
    EXPECT_EQ(begin(), CheckStart::kFailed);
    EXPECT_EQ(why, "drive A: (in-memory diskette): no diskette");
}

TEST_F(VerifyTest, SectorsBeyondTheEndOfAShortTargetAreNotRead) {
    Bytes cut(image.begin(), image.begin() + 700 * 512 + 100);
    dbl::load_drive(0, cut);
    ASSERT_EQ(begin(), CheckStart::kReady) << why;
    run_all();
    EXPECT_EQ(count_checks(check).equal(), 700u);
    EXPECT_EQ(count_checks(check).unreadable(), 740u);
    EXPECT_EQ(check.reasons[700], "beyond the end of the target, which holds 358500 bytes");
    for (const dbl::Transfer& t : dbl::transfers()) EXPECT_LT(t.start + t.count, 701u) << t.start;
}

TEST_F(VerifyTest, AnInterruptionEndsATrackReadSectorBySector) {
    dbl::load_drive(0, image);
    dbl::disk_faults().bad_sectors = {9 * 3 + 1};
    ASSERT_EQ(begin(), CheckStart::kReady) << why;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(check_next_track(*rs, &check));
    dbl::disk_faults().before_transfer = [](bool, uint32_t start, uint16_t count) {
        if (count == 1 && start == 28) dbl::interrupt(kSignalInterrupt);
    };
    EXPECT_FALSE(check_next_track(*rs, &check));
    EXPECT_EQ(check.tracks_checked, 3u);
    EXPECT_EQ(check.sectors[27], SectorCheck::kEqual);
    EXPECT_EQ(check.sectors[28], SectorCheck::kUnreadable);
    EXPECT_EQ(check.sectors[29], SectorCheck::kUnchecked);
    EXPECT_EQ(count_checks(check).unchecked(), 1440u - 29u);
}

}  // namespace
