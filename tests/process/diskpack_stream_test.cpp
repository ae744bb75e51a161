// diskpack on sets whose decoded image stream is damaged while every file
// and block is sound: info and extract name the place (the header, the
// sector by its index and address), and blank, which needs the format
// alone, stops reading once it has it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "diskregen/records.h"
#include "image_writer.h"
#include "support/diskpack_dir.h"
#include "support/program_state.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two cylinders, two heads, four sectors of 512 bytes: small, yet with a
// sector index that differs from its place on the track.
const Bpb kFormat{512, 1, 1, 1, 16, 16, 0xF0, 1, 4, 2};

struct StreamCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // applied to the decoded image stream
    const char* reason;                  // what info and extract say behind "MKDISK"; null: the
                                         // program's own text of the fault it recorded
    bool blank_reads_it;                 // blank still gets the format
};

const StreamCase kCases[] = {
    {"no image", [](Bytes& s) { s.clear(); }, "the data stream holds no image", false},
    {"another kind", [](Bytes& s) { s[0] = 2; }, "the data stream holds an image of kind 2, not a diskette image",
     false},
    {"ends inside the header", [](Bytes& s) { s.resize(1 + 10); }, "the image ends inside its header", false},
    {"ends inside the tables", [](Bytes& s) { s.resize(1 + kDisketteHeaderSize + 1); },
     nullptr, true},
    {"ends before a sector", [](Bytes& s) { s.resize(record_at(13, kFormat.bytes_per_sector)); },
     "sector 13 (cylinder 1, head 1, sector 2): the image ends before it", true},
    {"sector out of place", [](Bytes& s) { s[record_at(6, kFormat.bytes_per_sector) + 1] = 0; },
     "sector 6 (cylinder 0, head 1, sector 3): its record carries the address 0/0/3", true},
    {"ends inside the last sector", [](Bytes& s) { s.pop_back(); },
     "sector 15 (cylinder 1, head 1, sector 4): the image ends inside it", true},
};

struct DiskpackStream : DiskpackDirTest, ::testing::WithParamInterface<StreamCase> {};

TEST_P(DiskpackStream, InfoAndExtractNameThePlaceBlankNeedsTheFormatOnly) {
    const StreamCase& c = GetParam();
    Bytes image_stream;
    std::string reason;
    ASSERT_TRUE(image_stream_from_raw(diskette_image(kFormat, 0x31, 0x01020304), &image_stream, &reason)) << reason;
    ASSERT_EQ(image_stream.size(), record_at(16, kFormat.bytes_per_sector));
    c.damage(image_stream);
    DataSetFiles set;
    ASSERT_TRUE(write_data_set(dir + "/MKDISK", {'M', 'Z', 0x90, 0}, {}, encode_data_stream(image_stream, 0x5A5A), 0,
                               1700000000, &set, &reason))
        << reason;

    const std::string said = "MKDISK: " + (c.reason != nullptr ? c.reason : program_english(MSG_DATA_FORMAT_ERROR));
    EXPECT_EQ(diskpack("info MKDISK"), 1);
    EXPECT_NE(err().find(said + "\n"), std::string::npos) << err();
    EXPECT_EQ(diskpack("extract MKDISK out.img"), 1);
    EXPECT_NE(err().find(said + "\n"), std::string::npos) << err();
    EXPECT_FALSE(exists("out.img"));
    EXPECT_EQ(diskpack("blank MKDISK blank.img"), c.blank_reads_it ? 0 : 1) << err();
}

INSTANTIATE_TEST_SUITE_P(Damage, DiskpackStream, ::testing::ValuesIn(kCases), RowName());

}  // namespace
