// Every far allocation of a complete run fails in turn: the k-th alone, and
// the k-th with all after it.  Whatever fails, the run either stops with the
// memory message and exit code 1 or completes with the right diskette;
// nothing else, and nothing left half done.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "double/host_double.h"
#include "image_writer.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

// 4 cylinders x 2 heads x 9 sectors of 512 bytes: a few refills of the
// decode buffers, and a set of two files, so that every kind of block the
// run allocates is asked for.
const Bpb kFormat{512, 2, 1, 2, 112, 72, 0xF9, 2, 9, 2};

std::vector<uint8_t> raw_image(uint32_t seed, uint32_t volume_id) {
    std::vector<uint8_t> image = noise(uint32_t{kFormat.total_sectors} * kFormat.bytes_per_sector, seed);
    stamp_boot_sector(image, kFormat, volume_id);
    return image;
}

struct AllocationSweep : ::testing::Test {
    SetFixture set;
    std::vector<uint8_t> source = raw_image(0x31, 0x11223344);
    std::vector<uint8_t> target = raw_image(0xA7, 0xCAFEBABE);

    void SetUp() override {
        std::vector<uint8_t> stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(source, &stream, &reason)) << reason;
        std::string message("PROLOG hello\n\0EPILOG bye\n\0", 26);
        std::vector<uint8_t> data = encode_data_stream(stream, 0x4321);
        ASSERT_TRUE(write_set_fixture("MKDISK", std::vector<uint8_t>(64, 'S'),
                                      std::vector<uint8_t>(message.begin(), message.end()), data,
                                      static_cast<uint32_t>(data.size() / 2 + 1), 0x5F000000, &set, &reason))
            << reason;
        ASSERT_EQ(set.files.paths.size(), 2u);
    }
    void TearDown() override { remove_set_fixture(set); }

    // One run with allocations decided by allow (given the allocation's
    // number, from 1).  Returns the exit code; *made counts the calls.
    int run(std::function<bool(int)> allow, int* made, std::string* output, RunState* rs) {
        dbl::reset();
        dbl::load_drive(0, target);
        dbl::set_input("Y\nY\n\nY\n");
        *made = 0;
        dbl::set_alloc_policy([&, allow](uint32_t) { return allow(++*made); });
        RunResult r = run_in_process({set.program_path, "a:"}, rs);
        *output = r.output;
        return r.exit_code;
    }
};

TEST_F(AllocationSweep, EveryFailedAllocationStopsWithTheMemoryMessageOrTheRunCompletes) {
    int total = 0;
    std::string output;
    auto rs = std::make_unique<RunState>();
    ASSERT_EQ(run([](int) { return true; }, &total, &output, rs.get()), 0) << output;
    ASSERT_EQ(dbl::drive_image(0), regenerated(source, target));
    ASSERT_GT(total, 5);

    const std::string no_memory = std::string("MKDISK: ") + rs->catalogue[MSG_NO_MEMORY];
    int stopped = 0;
    int completed = 0;
    for (int k = 1; k <= total; ++k) {
        for (bool from_k_on : {false, true}) {
            SCOPED_TRACE("allocation " + std::to_string(k) + (from_k_on ? " and all after it" : " alone"));
            rs = std::make_unique<RunState>();
            int made = 0;
            int code = run([k, from_k_on](int n) { return from_k_on ? n < k : n != k; }, &made, &output, rs.get());
            if (code == 0) {
                ++completed;
                EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
                EXPECT_NE(output.find("bye\n"), std::string::npos);
            } else {
                ++stopped;
                EXPECT_EQ(code, 1) << output;
                const std::string tail = no_memory;
                ASSERT_GE(output.size(), tail.size()) << output;
                EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
                // A stop for memory comes before the first track write or
                // leaves the diskette as it was written so far: never a
                // track half assembled from another.
                const std::vector<uint8_t>& left = dbl::drive_image(0);
                const std::vector<uint8_t> complete = regenerated(source, target);
                const size_t track_bytes = size_t{kFormat.sectors_per_track} * kFormat.bytes_per_sector;
                ASSERT_EQ(left.size(), target.size());
                for (size_t at = 0; at < left.size(); at += track_bytes) {
                    const auto track = left.begin() + at;
                    EXPECT_TRUE(std::equal(track, track + track_bytes, complete.begin() + at) ||
                                std::equal(track, track + track_bytes, target.begin() + at))
                        << "track " << at / track_bytes;
                }
            }
        }
    }
    // Both outcomes occur: the sweep reached the optional blocks too.
    EXPECT_GT(stopped, 0);
    EXPECT_GT(completed, 0);
}

}  // namespace
