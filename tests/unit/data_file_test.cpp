// Checking one data file: a valid file's layout, and a table of damaged
// files, each one mutation of a valid one, with the message it gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "data_file_writer.h"
#include "diskregen/records.h"
#include "double/host_double.h"
#include "payload/data_file.h"
#include "support/program_state.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

// Writes data files into a temporary directory, runs check_data_file over them and compares its
// result, the layout, the run state and the message with what is expected. DataFileTest gives each
// test a fresh state and directory; ValidFile and DamagedFile add one table row to it. A damage
// row's file starts as valid_file(), goes through the row's mutation, is written to path and then
// checked. The set's count and time live in the run state, so a test that needs earlier values
// stores them before the check.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

struct DataFileTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::string dir;
    std::string path;
    // A state about to check file 2 of a set on a fixed disk.
    void SetUp() override {
        // The reset comes before io_buffer is allocated, so that the tests can expect exactly one
        // live allocation afterwards.
        dbl::reset();
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        path = dir + "/MKDISK1.DAT";
        fill_message_catalogue(*rs);
        rs->source_drive = 2;
        rs->current_file = 2;
        rs->disk_code[1] = kCodeProgram;
        rs->io_buffer = static_cast<uint8_t*>(host_far_alloc(kIoBufferSize));
    }
    void TearDown() override {
        host_far_free(rs->io_buffer);
        remove_temp_dir(dir);
    }
    // Composes the expected text from the catalogue in rs, so it works only after the fill in
    // SetUp.
    std::string message(MessageId id, const char* arg = nullptr) { return composed(*rs, id, arg); }
};

struct LayoutRow {
    const char* name;
    size_t leading, message, data;
};
// The header takes 10 bytes and the trailer 12, which explains the sizes: 16384 + 10 + 30 + 16332
// + 12 = 32768, two chunks, and 5 + 10 + 16357 + 0 + 12 = 16384, one chunk.
const LayoutRow kLayoutRows[] = {
    {"bytes before the header and both sections", 100, 20, 50},
    {"nothing before the header, header_crc 0", 0, 0, 0},
    {"header at a chunk border, file of two whole chunks", 16384, 30, 16332},
    {"file of exactly one chunk", 5, 16384 - 27, 0},
};

struct ValidFile : DataFileTest, ::testing::WithParamInterface<LayoutRow> {};

TEST_P(ValidFile, RecordsItsLayout) {
    const LayoutRow& c = GetParam();
    auto file = make_data_file(bytes(c.leading, 1), 2, 3, 0x5F000000, bytes(c.message, 2), bytes(c.data, 3));
    ASSERT_TRUE(write_bytes(path, file));
    DataFileLayout l;
    // The comparisons below need a filled layout, so a failed check ends the test here and prints
    // its message.
    ASSERT_EQ(check_data_file(*rs, path.c_str(), 2, &l), 0) << rs->message_buffer;
    const uint32_t size = static_cast<uint32_t>(file.size());
    // Offsets are counted back from the end, past the 12-byte trailer. The first row has 100 + 10
    // + 20 + 50 + 12 = 192 bytes, with data from 130 to 180 and the message from 110 to 130.
    EXPECT_EQ(l.data_end, size - 12);
    EXPECT_EQ(l.data_start, size - 12 - c.data);
    EXPECT_EQ(l.data_size, c.data);
    EXPECT_EQ(l.message_end, l.data_start);
    EXPECT_EQ(l.message_start, l.data_start - c.message);
    EXPECT_EQ(l.message_size, c.message);
    // Counted from the front, unlike the offsets above; the two agree only if the header's 10
    // bytes are allowed for.
    EXPECT_EQ(l.header_start, c.leading);
    EXPECT_EQ(rs->file_count, 3);
    EXPECT_EQ(rs->set_time, 0x5F000000u);
    // Which file is current is the data set's to say, not the check's.
    EXPECT_STREQ(rs->current_path, "");
    EXPECT_EQ(rs->data_pos, 0u);
    EXPECT_EQ(dbl::live_allocations(), 1u);  // only io_buffer; nothing left open or allocated
}

INSTANTIATE_TEST_SUITE_P(Layouts, ValidFile, ::testing::ValuesIn(kLayoutRows), RowName());

// The valid file every damage row starts from.
std::vector<uint8_t> valid_file() {
    // 192 bytes: header at 100, message at 110, data at 130, trailer at 180. The flip offsets in
    // damage_rows() depend on these places.
    return make_data_file(bytes(100, 1), 2, 3, 0x5F000000, bytes(20, 2), bytes(50, 3));
}

using Mutate = std::function<void(std::vector<uint8_t>&)>;
Mutate flip(size_t at) {
    // A CRC detects any single-bit change, so one inverted bit is enough.
    return [at](std::vector<uint8_t>& f) { f[at] ^= 0x40; };
}
// One field of the trailer set to v, the rest of the file as it was.
Mutate set_trailer(uint32_t PayloadTrailer::*field, uint32_t v) {
    return [field, v](std::vector<uint8_t>& f) {
        uint8_t* at = f.data() + f.size() - kPayloadTrailerSize;
        // Decoding the trailer and writing it back whole keeps the other fields, file_crc
        // included, as they were.
        PayloadTrailer t = payload_trailer_from_bytes(at);
        t.*field = v;
        payload_trailer_to_bytes(t, at);
    };
}
Mutate remake(std::vector<uint8_t> leading, uint8_t number, uint8_t count, uint32_t time) {
    // Captures by value, because the parameters are gone by the time the mutation runs. The file
    // passed in is replaced entirely by a newly built one, which leaves the header fields as the
    // thing to object to.
    return [=](std::vector<uint8_t>& f) {
        f = make_data_file(leading, number, count, time, bytes(20, 2), bytes(50, 3));
    };
}

struct DamageRow {
    const char* name;
    Mutate mutate;
    // What the run state holds before the check; 0 means not recorded yet, so there is nothing to
    // compare the file's value with.
    uint8_t recorded_count;
    uint32_t recorded_time;
    MessageId expected;
    // True when the message takes the file's path as its argument.
    bool names_file;
};
std::vector<DamageRow> damage_rows() {
    const size_t size = valid_file().size();
    // header_start is the size less trailer, sections and header. A message_size of 21 gives 192 -
    // 12 - 50 - 21 - 10 = 99, still inside the file, so it ends as a CRC error; a data_size of
    // 1000 goes below zero. With 0xFFFFFFF0 the 32-bit result is 166, inside again, although
    // data_start would be 196, past the end.
    return {
        {"byte before the header", flip(10), 0, 0, MSG_CRC_ERROR, false},
        {"header_crc itself", flip(100), 0, 0, MSG_CRC_ERROR, false},
        {"byte in the message section", flip(115), 0, 0, MSG_CRC_ERROR, false},
        {"byte in the data section", flip(150), 0, 0, MSG_CRC_ERROR, false},
        {"file_crc in the trailer", flip(size - 1), 0, 0, MSG_CRC_ERROR, false},
        {"message_size in the trailer", set_trailer(&PayloadTrailer::message_size, 21), 0, 0, MSG_CRC_ERROR,
         false},
        {"fewer than 12 bytes", [](std::vector<uint8_t>& f) { f.resize(11); }, 0, 0, MSG_FILE_IO_ERROR, false},
        {"header_start beyond the end", set_trailer(&PayloadTrailer::data_size, 1000), 0, 0, MSG_FILE_IO_ERROR,
         false},
        {"sizes that wrap back into the file", set_trailer(&PayloadTrailer::data_size, 0xFFFFFFF0u), 0, 0,
         MSG_FILE_IO_ERROR, false},
        {"room for the trailer only", [](std::vector<uint8_t>& f) { f.resize(12); }, 0, 0, MSG_FILE_IO_ERROR,
         false},
        {"header_start 0 with header_crc not 0",
         [](std::vector<uint8_t>& f) {
             // With no bytes before the header its header_crc is 0, so the 1 stored below cannot
             // match.
             f = make_data_file({}, 2, 3, 1, {}, bytes(50, 3));
             PayloadHeader h = payload_header_from_bytes(f.data());
             h.header_crc = 1;
             payload_header_to_bytes(h, f.data());
         },
         0, 0, MSG_CRC_ERROR, false},
        {"wrong file_number", remake(bytes(100, 1), 3, 3, 0x5F000000), 0, 0, MSG_FILE_INVALID, true},
        {"file_count other than the set's", remake(bytes(100, 1), 2, 4, 0x5F000000), 3, 0, MSG_FILE_INVALID,
         true},
        {"file_count 0", remake(bytes(100, 1), 2, 0, 0x5F000000), 0, 0, MSG_FILE_INVALID, true},
        {"set_time other than the set's", remake(bytes(100, 1), 2, 3, 0x5F000001), 3, 0x5F000000,
         MSG_FILE_INVALID, true},
        {"set_time 0 when the set has one", remake(bytes(100, 1), 2, 3, 0), 3, 0x5F000000, MSG_FILE_INVALID,
         true},
    };
}

struct DamagedFile : DataFileTest, ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedFile, GivesItsMessage) {
    const DamageRow& c = GetParam();
    // These values play the part of files of the set checked earlier.
    rs->file_count = c.recorded_count;
    rs->set_time = c.recorded_time;
    auto file = valid_file();
    c.mutate(file);
    ASSERT_TRUE(write_bytes(path, file));
    DataFileLayout l;
    EXPECT_EQ(check_data_file(*rs, path.c_str(), 2, &l), -1);
    EXPECT_EQ(rs->message_buffer, message(c.expected, c.names_file ? path.c_str() : nullptr));
    // A failed check must also release what it took, leaving io_buffer alone.
    EXPECT_EQ(dbl::live_allocations(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFile, ::testing::ValuesIn(damage_rows()), RowName());

TEST_F(DataFileTest, SetFieldsAreTakenFromTheFirstFileThatHasThem) {
    // File 1 carried set_time 0: file 2's time becomes the set's.
    rs->file_count = 3;
    // Number 2 and count 3 agree with what the check expects, so the time is the one field left to
    // take over.
    ASSERT_TRUE(write_bytes(path, make_data_file({}, 2, 3, 77, {}, bytes(4, 0))));
    DataFileLayout l;
    ASSERT_EQ(check_data_file(*rs, path.c_str(), 2, &l), 0);
    EXPECT_EQ(rs->set_time, 77u);
}

TEST_F(DataFileTest, MissingFileCannotBeOpened) {
    std::string missing = dir + "/NONE.DAT";
    DataFileLayout l;
    EXPECT_EQ(check_data_file(*rs, missing.c_str(), 2, &l), -1);
    EXPECT_EQ(rs->message_buffer, message(MSG_CANNOT_OPEN, missing.c_str()));
}

TEST_F(DataFileTest, LowerCaseFileIsFoundByItsUpperCaseName) {
    // Only the lower-case name exists, while path asks for MKDISK1.DAT; on a host that tells case
    // apart the exact name alone would not find it.
    ASSERT_TRUE(write_bytes(dir + "/mkdisk1.dat", make_data_file({}, 2, 3, 1, {}, bytes(4, 0))));
    DataFileLayout l;
    EXPECT_EQ(check_data_file(*rs, path.c_str(), 2, &l), 0) << rs->message_buffer;
}

}  // namespace
