// The decoded image stream reader over hand-filled decode buffers, the
// reserved tables and the diskette type comparison.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "diskette/image_reader.h"
#include "diskette/image_stream.h"
#include "double/host_double.h"
#include "block_encoder.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "driver/driver.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

// Reads the image stream from decode buffers whose pointers are set by hand, and once from a real
// data file set, then checks the skipping of the reserved tables and the comparison of diskette
// types. A read moves through the buffer entries in order; when the last is used up, a refill
// prints the reading notice and the stream goes on at entry 0. A refill that brings nothing marks
// the end, and the read returns a short count.
struct ImageStreamTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::vector<std::vector<uint8_t>> parts;
    void SetUp() override {
        dbl::reset();
        fill_message_catalogue(*rs);
    }
    // Entries 0.. hold the given parts; a refill produces nothing, so the
    // stream ends with them.
    void fill(std::vector<std::vector<uint8_t>> p) {
        // The buffers keep raw pointers into these vectors, so the fixture has to own them, and
        // the move has to come before any data() is taken.
        parts = std::move(p);
        for (size_t i = 0; i < parts.size(); ++i) {
            DecodeBuffer& b = rs->decode_buffers[i];
            b.base = parts[i].data();
            b.read_ptr = b.base;
            b.end_ptr = b.base + parts[i].size();
            b.capacity = 0;
        }
        // Counts the entries after the first, so four parts give 3. At least one part is needed,
        // since zero would wrap to 65535.
        rs->extra_buffer_count = static_cast<uint16_t>(parts.size() - 1);
        rs->current_buffer = 0;
    }
};

std::vector<uint8_t> run_of(uint8_t first, size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST_F(ImageStreamTest, ReadSpansBuffersInOrderWithoutRefill) {
    // The first read takes 0 and 1. The second takes 2 from entry 0, passes the empty entry, takes
    // 3 to 6 from entry 2 and 7 from entry 3, leaving 8 unread; no refill is due, hence the empty
    // output.
    fill({run_of(0, 3), {}, run_of(3, 4), run_of(7, 2)});
    uint8_t out[8] = {};
    EXPECT_EQ(read_image_bytes(*rs, out, 0), 0);
    EXPECT_EQ(read_image_bytes(*rs, out, 2), 2);
    EXPECT_EQ(read_image_bytes(*rs, out + 2, 6), 6);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], i);
    EXPECT_EQ(rs->current_buffer, 3);
    EXPECT_EQ(dbl::output(), "");
}

TEST_F(ImageStreamTest, EndOfStreamGivesAShortCountAfterOneEmptyRefill) {
    fill({run_of(10, 2), run_of(12, 1)});
    uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(read_image_bytes(*rs, out, 5), 3);
    EXPECT_EQ(out[2], 12);
    EXPECT_EQ(out[3], 0xEE);  // not delivered, left as it was
    EXPECT_EQ(dbl::output(), std::string(msg(*rs, MSG_READING_DATA)) + std::string(73, ' ') + "\r");
    EXPECT_EQ(rs->current_buffer, 0);
}

TEST_F(ImageStreamTest, ReadAcrossTheLastEntryRefillsEveryEntryOnce) {
    // Two entries of one block each: 32,768 bytes before the first refill.
    std::vector<uint8_t> image(40000);
    // The i / 300 term keeps the two blocks distinct: byte 0 is 0 but byte 16,384 is 54, so
    // swapped or repeated blocks would show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 300);
    SetFixture set;
    std::string reason;
    ASSERT_TRUE(write_set_fixture("MKDISK.EXE", std::vector<uint8_t>(32, 'S'), {},
                                  encode_data_stream(image, 0x2468), 0, 1700000000u, &set, &reason))
        << reason;
    int granted = 0;
    // Requests of exactly 17408 bytes are granted twice and larger ones are refused, which holds
    // the run to two buffer entries. Smaller requests pass without being counted.
    dbl::set_alloc_policy([&](uint32_t size) { return size < 17408 || (size == 17408 && ++granted <= 2); });
    // The order matters: start_up sets the program_path by which the file set is opened, and the
    // buffers are prepared before more are added.
    start_up(*rs, set.program_path.c_str());
    ASSERT_EQ(open_data_file_set(*rs, rs->program_path), 0) << rs->message_buffer;
    ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
    ASSERT_EQ(add_decode_buffers(*rs), 0) << rs->message_buffer;
    ASSERT_EQ(rs->extra_buffer_count, 1);
    size_t before = dbl::output().size();

    std::vector<uint8_t> got(image.size() + 10, 0xEE);
    size_t at = 0;
    // The reads end at 30,000, 35,000 and 40,000. The second takes 2,768 bytes from the old
    // contents and 2,232 after the refill; the third needs no further refill, so one notice is
    // expected.
    for (uint16_t chunk : {30000, 5000, 5000}) {  // the second read spans the refill
        EXPECT_EQ(read_image_bytes(*rs, got.data() + at, chunk), chunk);
        at += chunk;
    }
    EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
    std::string notice = std::string(msg(*rs, MSG_READING_DATA)) + std::string(73, ' ') + "\r";
    EXPECT_EQ(dbl::output().substr(before), notice);
    EXPECT_EQ(read_image_bytes(*rs, got.data() + at, 10), 0);  // the end, after an empty refill
    EXPECT_EQ(dbl::output().substr(before), notice + notice);
    release_decode_buffers(*rs);
    release_data_file_set(*rs);
    remove_set_fixture(set);
}

struct TableRow {
    const char* name;
    std::vector<uint8_t> stream;
    ImageFault result;
    size_t left;  // bytes of the stream still unread afterwards
};

// Each table is a count byte followed by that many entries of 7, 15 or 11 bytes, in that order. In
// the long row the counts 2, 1 and 1 make 43 bytes, and 0xAA is the first byte past the tables,
// which must stay unread. In {1, 1, 2, 3} one entry of 7 bytes is announced but only three follow.
std::vector<TableRow> table_rows() {
    std::vector<uint8_t> entries{2};
    entries.resize(1 + 14, 7);
    entries.push_back(1);
    entries.resize(entries.size() + 15, 15);
    entries.push_back(1);
    entries.resize(entries.size() + 11, 11);
    entries.push_back(0xAA);
    return {
        {"three empty tables", {0, 0, 0, 0xAA}, ImageFault::kNone, 1},
        {"entries of 7, 15 and 11 bytes", entries, ImageFault::kNone, 1},
        {"ends before the second count", {0}, ImageFault::kTablesCut, 0},
        {"ends inside an entry", {1, 1, 2, 3}, ImageFault::kTablesCut, 0},
    };
}

struct ReservedTables : ImageStreamTest, ::testing::WithParamInterface<TableRow> {};

TEST_P(ReservedTables, AreSkippedOrTheirEarlyEndIsReported) {
    const TableRow& c = GetParam();
    fill({c.stream});
    EXPECT_EQ(skip_image_tables(*rs), c.result);
    if (c.result == ImageFault::kTablesCut) {
        EXPECT_EQ(rs->fault.id, MSG_DATA_FORMAT_ERROR);
    }
    // The stream was given as a single part, so the position in entry 0 is the position in the
    // whole stream.
    DecodeBuffer& b = rs->decode_buffers[0];
    EXPECT_EQ(static_cast<size_t>(b.end_ptr - b.read_ptr), c.left);
}

INSTANTIATE_TEST_SUITE_P(Tables, ReservedTables, ::testing::ValuesIn(table_rows()), RowName());

TEST(SameDisketteType, EveryFieldButReservedSectorsCounts) {
    const Bpb base{512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2};
    struct Case {
        const char* field;
        std::function<void(Bpb&)> change;
        int same;
    } cases[] = {
        {"nothing", [](Bpb&) {}, 1},
        {"reserved_sectors", [](Bpb& b) { b.reserved_sectors = 4; }, 1},
        {"bytes_per_sector", [](Bpb& b) { b.bytes_per_sector = 1024; }, 0},
        {"sectors_per_cluster", [](Bpb& b) { b.sectors_per_cluster = 2; }, 0},
        {"fat_count", [](Bpb& b) { b.fat_count = 1; }, 0},
        {"root_entries", [](Bpb& b) { b.root_entries = 112; }, 0},
        {"total_sectors", [](Bpb& b) { b.total_sectors = 1440; }, 0},
        {"media_descriptor", [](Bpb& b) { b.media_descriptor = 0xF9; }, 0},
        {"sectors_per_fat", [](Bpb& b) { b.sectors_per_fat = 3; }, 0},
        {"sectors_per_track", [](Bpb& b) { b.sectors_per_track = 9; }, 0},
        {"head_count", [](Bpb& b) { b.head_count = 1; }, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps the difference to one field, and comparing in both
        // orders shows that neither argument is treated specially.
        Bpb other = base;
        c.change(other);
        EXPECT_EQ(same_diskette_type(other, base), c.same) << c.field;
        EXPECT_EQ(same_diskette_type(base, other), c.same) << c.field;
    }
}

}  // namespace
