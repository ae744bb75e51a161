// The block decoder: run expansion, unscrambling, and the decode buffers
// filled from a data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "data_file_writer.h"
#include "diskregen/records.h"
#include "double/host_double.h"
#include "driver/driver.h"
#include "payload/crc32.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

// Tests the decoder from the inside out: expand_runs on run codes written by hand,
// unscramble_block against known bytes, then the decode buffers on whole data sets. For the last
// part DecodeSetTest writes a set to a temporary directory, starts a run and opens the set.
// prepare_decode_buffers then reads the key words and fills entry 0, and add_decode_buffers
// carries on from there in the stream. Streams come from the block encoder, or from raw_frame
// where a block has to be malformed. Allocation policies are set after the set is opened, so that
// they govern the decode buffers and not the opening.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Appends n equal bytes, for codes whose literal is too long to write out.
std::vector<uint8_t> with_tail(std::vector<uint8_t> head, size_t n, uint8_t value) {
    head.insert(head.end(), n, value);
    return head;
}

// The rows pin down the control byte. Bit 7 selects the long form, whose count is the low five
// bits followed by a second byte: 0x9F 0xFF is 0x1FFF = 8191. Bit 6 makes the run a fill with one
// value byte, otherwise count literal bytes follow. Without bit 7 the low six bits are the count,
// so 0x45 is a fill of 5 and 0x7F a fill of 63.
TEST(ExpandRuns, ControlBytesAndOverruns) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        // The most bytes the output may take; a run that needs more must give -1 and not a
        // shortened result.
        uint32_t room;
        int32_t result;                 // bytes written, or -1
        std::vector<uint8_t> expected;  // the bytes written, when checked
    } cases[] = {
        {"empty literal", bytes({0x80, 0x00}), 16384, 0, {}},
        {"empty fill consumes its value", bytes({0xC0, 0x00, 0x77, 0x02, 1, 2}), 16384, 2, bytes({1, 2})},
        {"long literal of 8191", with_tail(bytes({0x9F, 0xFF}), 8191, 0x33), 16384, 8191, {}},
        {"bit 5 ignored", bytes({0xA0, 0x05, 1, 2, 3, 4, 5}), 16384, 5, bytes({1, 2, 3, 4, 5})},
        {"short fill", bytes({0x45, 0xAA}), 16384, 5, bytes({0xAA, 0xAA, 0xAA, 0xAA, 0xAA})},
        {"short literal", bytes({0x03, 7, 8, 9}), 16384, 3, bytes({7, 8, 9})},
        {"long fill", bytes({0xC1, 0x00, 0x5E}), 16384, 256, std::vector<uint8_t>(256, 0x5E)},
        {"bit 6 of a short count is the fill flag", bytes({0x7F, 0x01}), 16384, 63, std::vector<uint8_t>(63, 1)},
        {"no code", {}, 16384, 0, {}},
        {"fill exactly to the room", bytes({0x45, 0xAA}), 5, 5, {}},
        {"fill past the room", bytes({0x45, 0xAA}), 4, -1, {}},
        {"literal past the room", bytes({0x03, 1, 2, 3}), 2, -1, {}},
        {"second run past the room", bytes({0x02, 1, 2, 0x42, 9}), 3, -1, {}},
        {"literal past the end of the code", bytes({0x05, 1, 2}), 16384, -1, {}},
        {"fill without its value byte", bytes({0x45}), 16384, -1, {}},
        {"long control without its count byte", bytes({0x80}), 16384, -1, {}},
        {"long fill without its value byte", bytes({0xC0, 0x05}), 16384, -1, {}},
    };
    for (const Case& c : cases) {
        // Canary bytes behind the room show any write beyond it.
        std::vector<uint8_t> dst(c.room + 64, 0xCC);
        int32_t got = expand_runs(c.code.data(), dst.data(), static_cast<uint16_t>(c.code.size()), c.room);
        EXPECT_EQ(got, c.result) << c.name;
        // An empty expected also stands for contents not compared; the returned count is checked
        // in either case.
        if (!c.expected.empty()) {
            EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), dst.begin())) << c.name;
        }
        // All 64 canaries must survive, including in the rows that fail: an overrun has to be
        // noticed before the write, not after it.
        EXPECT_EQ(std::count(dst.begin() + c.room, dst.end(), 0xCC), 64) << c.name;
    }
}

TEST(ExpandRuns, EmptyFillIntoNoRoomTouchesNothing) {
    // A room of 0 may come without a buffer at all; UBSan reports any
    // memset or memcpy handed the null pointer, even for 0 bytes.
    const uint8_t fill[] = {0xC0, 0x00, 0x77};
    const uint8_t literal[] = {0x80, 0x00};
    // 0 and not -1: a run of no bytes fits into a room of 0, and its value byte is still consumed,
    // so the code ends cleanly.
    EXPECT_EQ(expand_runs(fill, nullptr, sizeof fill, 0), 0);
    EXPECT_EQ(expand_runs(literal, nullptr, sizeof literal, 0), 0);
}

TEST(UnscrambleBlock, WordsLessTheKeyAndAnOddLastByte) {
    // Words are little-endian and the subtraction wraps at 16 bits: 0x0100 - 0x9A3C = 0x66C4,
    // stored as C4 66. The last odd byte uses the key's low byte alone: 0x10 - 0x3C = 0xD4.
    const uint16_t key = 0x9A3C;
    // The words 0x0100, 0x7FFF and 0x9A3B less the key, then 0x10 less 0x3C.
    const std::vector<uint8_t> unscrambled = bytes({0xC4, 0x66, 0xC3, 0xE5, 0xFF, 0xFF, 0xD4});
    // Covers nothing at all, a lone last byte, one word, a word with a last byte, and three words
    // with one. The same expected bytes serve every length, because an odd last byte equals the
    // low byte its whole word would have given.
    for (uint16_t length : {0, 1, 2, 3, 7}) {
        std::vector<uint8_t> src = bytes({0x00, 0x01, 0xFF, 0x7F, 0x3B, 0x9A, 0x10});
        std::vector<uint8_t> dst(src.size(), 0xEE);
        EXPECT_EQ(unscramble_block(key, src.data(), dst.data(), length), length);
        EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + length, unscrambled.begin())) << length;
        // Bytes past length must keep their 0xEE, so an odd length may not be rounded up to a
        // whole word.
        EXPECT_TRUE(std::all_of(dst.begin() + length, dst.end(), [](uint8_t b) { return b == 0xEE; }));
        // In place gives the same.
        std::vector<uint8_t> in_place = src;
        unscramble_block(key, in_place.data(), in_place.data(), length);
        EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + length, in_place.begin())) << length;
    }
}

// The word-wise form at every length and alignment its steps of sixteen
// bytes and its tails meet, with keys whose lanes borrow.  The source holds
// a word below every key (0x0000) and one above (0xFFFF); the expected bytes
// are the source unscrambled from an even start and from an odd one (an odd
// length's last byte is the low byte of its word's result).
const char kScrambledSource[] =
    "CC262A587F8D7D7C1FAA2BE373E582010000FFFF804813F346397BC7E7BBB632"
    "68916ADED18DA7F4CEB583F0923DB41B958DA3689E4B4DF0522A014222FCBE53";
// Two results are needed per key because an odd start pairs the source bytes differently, and with
// that the borrow from low to high byte changes.
struct Unscrambled {
    uint16_t key;
    const char* from_even;  // source bytes 0..63
    const char* from_odd;   // source bytes 1..63
};
// For key 0x0001 the first word from the even start is 0x26CC, giving 0x26CB or CB 26; from the
// odd start it is 0x2A26, giving 25 2A. Key 0x0000 leaves the source unchanged, and subtracting
// 0xFFFF is the same as adding 1.
const Unscrambled kUnscrambled[] = {
    {0x0000, kScrambledSource,
     "262A587F8D7D7C1FAA2BE373E582010000FFFF804813F346397BC7E7BBB63268"
     "916ADED18DA7F4CEB583F0923DB41B958DA3689E4B4DF0522A014222FCBE53"},
    {0x0001,
     "CB2629587E8D7C7C1EAA2AE372E58101FFFFFEFF7F4812F345397AC7E6BBB532"
     "679169DED08DA6F4CDB582F0913DB31B948DA2689D4B4CF0512A004221FCBD53",
     "252A577F8C7D7B1FA92BE273E4820000FFFEFE804713F246387BC6E7BAB63168"
     "906ADDD18CA7F3CEB483EF923CB41A958CA3679E4A4DEF5229014122FBBE52"},
    {0x00FF,
     "CD252B57808C7E7B20A92CE274E4830001FF00FF814714F247387CC6E8BAB731"
     "69906BDDD28CA8F3CFB484EF933CB51A968CA4679F4A4EEF5329024123FBBF52",
     "2729597E8E7C7D1EAB2AE472E68102FF01FE00804912F4453A7AC8E6BCB53367"
     "9269DFD08EA6F5CDB682F1913EB31C948EA2699D4C4CF1512B004321FDBD54"},
    {0x0100,
     "CC252A577F8C7D7B1FA92BE273E4820000FFFFFE804713F246387BC6E7BAB631"
     "68906ADDD18CA7F3CEB483EF923CB41A958CA3679E4A4DEF5229014122FBBE52",
     "2629587E8D7C7C1EAA2AE372E58101FF00FEFF7F4812F345397AC7E6BBB53267"
     "9169DED08DA6F4CDB582F0913DB31B948DA2689D4B4CF0512A004221FCBD53"},
    {0x7FFF,
     "CDA62BD8800D7EFC202A2C63746583810180008081C8147347B97C47E83BB7B2"
     "69116B5ED20DA874CF35847093BDB59B960DA4E89FCB4E7053AA02C2237CBFD3",
     "27AA59FF8EFD7D9FABABE4F3E6020280017F00014993F4C63AFBC867BC3633E8"
     "92EADF518E27F54EB603F1123E341C158E23691E4CCDF1D22B8143A2FD3E54"},
    {0x8000,
     "CCA62AD87F0D7DFC1F2A2B63736582810080FF7F80C8137346B97B47E73BB6B2"
     "68116A5ED10DA774CE35837092BDB49B950DA3E89ECB4D7052AA01C2227CBED3",
     "26AA58FF8DFD7C9FAAABE3F3E5020180007FFF004893F3C639FBC767BB3632E8"
     "91EADE518D27F44EB503F0123D341B158D23681E4BCDF0D22A8142A2FC3E53"},
    {0x9A3C,
     "908CEEBD43F341E2E30FEF48374B4667C465C36544AED7580A9F3F2DAB217A98"
     "2CF72E4495F36B5A921B475656A3788159F367CE62B111561690C5A7E66182B9",
     "EA8F1CE551E340856E91A7D9A9E8C565C464C3E60C79B7ACFDE08B4D7F1CF6CD"
     "55D0A237510DB83479E9B4F8011ADFFA51092C040FB3B4B8EE660688C02417"},
    {0xFFFF,
     "CD262B58808D7E7C20AA2CE374E5830101000000814814F347397CC7E8BBB732"
     "69916BDED28DA8F4CFB584F0933DB51B968DA4689F4B4EF0532A024223FCBF53",
     "272A597F8E7D7D1FAB2BE473E682020001FF00814913F4463A7BC8E7BCB63368"
     "926ADFD18EA7F5CEB683F1923EB41C958EA3699E4C4DF1522B014322FDBE54"},
};

TEST(UnscrambleBlock, EveryLengthAndAlignmentGivesTheKnownBytes) {
    const std::vector<uint8_t> src = from_hex(kScrambledSource);
    ASSERT_EQ(src.size(), 64u);
    for (const Unscrambled& u : kUnscrambled) {
        const std::vector<uint8_t> from_even = from_hex(u.from_even), from_odd = from_hex(u.from_odd);
        ASSERT_EQ(from_even.size(), 64u);
        ASSERT_EQ(from_odd.size(), 63u);
        // Offsets 0 to 7 give every start within eight bytes. An even offset stays on the word
        // borders of from_even, an odd one on those of from_odd, whose first byte is source byte
        // 1; hence the extra - 1 in its index.
        for (size_t offset = 0; offset < 8; ++offset) {
            // Bytes offset.. unscrambled, as words from offset on.
            const uint8_t* known = offset % 2 == 0 ? from_even.data() + offset : from_odd.data() + offset - 1;
            // Lengths run from 0 up to the end of the source, 64 - offset, so each offset meets
            // whole steps of sixteen as well as the tails after them.
            for (uint16_t length = 0; length + offset <= src.size(); ++length) {
                const uint8_t* in = src.data() + offset;
                // The output starts at index 1, which leaves a guard byte on both sides and gives
                // the destination a different alignment from the source.
                std::vector<uint8_t> dst(length + 8, 0xEE);
                unscramble_block(u.key, in, dst.data() + 1, length);
                ASSERT_TRUE(std::equal(known, known + length, dst.begin() + 1))
                    << "key " << u.key << " offset " << offset << " length " << length;
                // The guards are checked for each length, so a wide store that reaches beyond the
                // block is caught even when the block's own bytes are right.
                ASSERT_EQ(dst[0], 0xEE);
                ASSERT_EQ(dst[length + 1], 0xEE);
                // A copy of exactly length bytes, unscrambled onto itself: a step must have read
                // its source before it stores over it.
                std::vector<uint8_t> in_place(in, in + length);
                unscramble_block(u.key, in_place.data(), in_place.data(), length);
                ASSERT_TRUE(std::equal(known, known + length, in_place.begin()))
                    << "in place, key " << u.key << " length " << length;
            }
        }
    }
}

// ---- Decode buffers filled from a data set -------------------------------

// An image of count blocks' worth, block i filled with i + 1: the encoder
// cuts it into blocks of exactly 16,384 image bytes.
std::vector<uint8_t> block_image(int count) {
    // Each block has its own fill value, so a block that is lost, repeated or out of order shows
    // up in the comparison.
    std::vector<uint8_t> v;
    for (int i = 0; i < count; ++i) v.insert(v.end(), kMaxBlockExpansion, static_cast<uint8_t>(i + 1));
    return v;
}

// A block framed by hand from raw code, with key 0 (nothing to scramble).
std::vector<uint8_t> raw_frame(const std::vector<uint8_t>& code, uint16_t length) {
    std::vector<uint8_t> f(2);
    // length is passed separately from code and stored as given, ahead of the code.
    put_u16(f.data(), length);
    f.insert(f.end(), code.begin(), code.end());
    // The CRC covers the length field and the code, so it is taken before the four bytes that hold
    // it are added. A malformed block framed this way still has a matching CRC and gets as far as
    // the format checks.
    uint32_t crc = crc32_update(f.data(), f.size(), 0);
    f.resize(f.size() + 4);
    put_u32(&f[f.size() - 4], crc);
    return f;
}

// The four bytes that open a stream: the key, then a reserved word whose value StreamEdgeCases
// looks for in the run state.
std::vector<uint8_t> key_words(uint16_t key) {
    std::vector<uint8_t> w(4);
    put_u16(w.data(), key);
    put_u16(&w[2], 0x0BAD);
    return w;
}

// Joins stream parts in reading order; a is taken by value and extended, so the operands in the
// rows are not changed.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Base of the tests that decode from a set on disk. Each one calls open() before it touches the
// decode buffers, since those are filled from the opened set.
struct DecodeSetTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::string dir;
    DataSetFiles files;

    void SetUp() override {
        dbl::reset();
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        // Runs even when a test stopped at an ASSERT, so buffers and set are released here and not
        // in the test bodies.
        release_decode_buffers(*rs);
        release_data_file_set(*rs);
        // A trace log stays open until a run ends, and Windows removes no
        // folder that holds an open file.
        host_close_all();
        EXPECT_TRUE(remove_temp_dir(dir));
    }

    // Writes the set (files 2.. only when beside) and opens it as a run does.
    void open(const std::vector<uint8_t>& stream, uint32_t max_share = 0, bool beside = true) {
        std::string reason;
        // The program is 64 filler bytes and the message section is empty; only the stream matters
        // here. A max_share of 0 puts all of it into file 1.
        ASSERT_TRUE(build_data_set(dir + "/MKDISK.EXE", std::vector<uint8_t>(64, 'S'), {}, stream, max_share,
                                   1700000000u, &files, &reason))
            << reason;
        // File 1 is always written, as it is the program itself; the others can be held back, to
        // be supplied later from files.contents.
        for (size_t i = 0; i < files.paths.size(); ++i)
            if (i == 0 || beside) write_bytes(files.paths[i], files.contents[i]);
        fill_message_catalogue(*rs);
        // start_up has to come first: the next call opens the set from the program_path in the run
        // state.
        start_up(*rs, files.paths[0].c_str());
        ASSERT_EQ(open_data_file_set(*rs, rs->program_path), 0);
    }

    // Bytes decoded into one entry, which may be less than its capacity because only whole blocks
    // are taken.
    size_t filled(int entry) const {
        const DecodeBuffer& b = rs->decode_buffers[entry];
        return static_cast<size_t>(b.end_ptr - b.base);
    }

    // Every entry's bytes in order.
    std::vector<uint8_t> decoded() const {
        std::vector<uint8_t> v;
        // The bound is inclusive: entry 0 is not counted in extra_buffer_count, so a count of 4
        // means entries 0 to 4.
        for (int i = 0; i <= rs->extra_buffer_count; ++i)
            v.insert(v.end(), rs->decode_buffers[i].base, rs->decode_buffers[i].end_ptr);
        return v;
    }
};

struct MemoryRow {
    const char* name;
    // Gets the size of a request and returns whether it is granted.
    std::function<bool(uint32_t)> policy;
    int blocks;                  // in the stream
    std::vector<int> per_entry;  // blocks each entry takes
    const char* allocated;       // the debug lines
    const char* sizes;
};
// A buffer takes a block only if a full 16,384 bytes fit: 63,488 holds three, 38,912 two and
// 16,384 one. Eight blocks thus fall as 3, 3, 2, 0, 0, while in the second row five entries take
// five of the six blocks and one stays in the stream. The smallest buffer is requested as 17,408
// bytes, the limit used there. The last row's counter grants the first request that is not the
// block buffer and refuses the later ones.
const MemoryRow kMemoryRows[] = {
    {"largest buffers", [](uint32_t) { return true; }, 8, {3, 3, 2, 0, 0},
     "Allocated data buf size : 63488 \n", "63488 63488 63488 63488 "},
    {"smallest buffers", [](uint32_t size) { return size <= 17408; }, 6, {1, 1, 1, 1, 1},
     "Allocated data buf size : 16384 \n", "16384 16384 16384 16384 "},
    {"sizes stepped down", [](uint32_t size) { return size <= 40000; }, 5, {2, 2, 1, 0, 0},
     "Allocated data buf size : 38912 \n", "38912 38912 38912 38912 "},
    {"entry 0 only",
     [n = 0](uint32_t size) mutable { return size == kBlockBufferSize || n++ == 0; }, 5, {3},
     "Allocated data buf size : 63488 \n", ""},
};

struct FillsAsMemoryAllows : DecodeSetTest, ::testing::WithParamInterface<MemoryRow> {};

TEST_P(FillsAsMemoryAllows, EveryEntryTakesWholeBlocks) {
    const MemoryRow& c = GetParam();
    // Needed for the size lines, which are debug output, and for the trace log read at the end.
    rs->debug_enabled = 1;
    std::vector<uint8_t> image = block_image(c.blocks);
    open(encode_data_stream(image, 0x3C5A));
    // Set after open(), which allocates the read-ahead buffer: that request would otherwise use up
    // the single grant of the last row or be refused in the rows with a limit.
    dbl::set_alloc_policy(c.policy);
    // Marks where the output of opening ends, so that only what the two calls below print is
    // compared.
    size_t before = dbl::output().size();
    ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
    EXPECT_EQ(filled(0), c.per_entry[0] * kMaxBlockExpansion);
    // Filling must not consume anything: reading starts at the first decoded byte.
    EXPECT_EQ(rs->decode_buffers[0].read_ptr, rs->decode_buffers[0].base);
    // Continues the stream where entry 0 stopped, so it can only follow prepare_decode_buffers.
    ASSERT_EQ(add_decode_buffers(*rs), 0) << rs->message_buffer;
    EXPECT_EQ(rs->extra_buffer_count, c.per_entry.size() - 1);
    size_t total = 0;
    for (size_t i = 0; i < c.per_entry.size(); ++i) {
        EXPECT_EQ(filled(static_cast<int>(i)), c.per_entry[i] * kMaxBlockExpansion) << "entry " << i;
        total += c.per_entry[i] * kMaxBlockExpansion;
    }
    std::vector<uint8_t> got = decoded();
    // The image may be longer than what was decoded, as when memory runs short, so it is compared
    // as a prefix and the length checked against the total.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin()) && got.size() == total);

    // 73 spaces and a carriage return wipe the reading message from its line. The wipe comes once
    // after each of the two fills.
    std::string blank = std::string(73, ' ') + "\r";
    std::string reading = msg(*rs, MSG_READING_DATA);
    EXPECT_EQ(dbl::output().substr(before),
              c.allocated + reading + blank + "Additional data buf size : " + reading + c.sizes + "\n" + blank);
    // The same lines went to the trace log.
    std::string logged = read_text(dir + "/MKDISK.LOG");
    // The log ends its lines with CR LF, so the row's final newline is cut off before the search.
    EXPECT_NE(logged.find(std::string(c.allocated, strlen(c.allocated) - 1) + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Memory, FillsAsMemoryAllows, ::testing::ValuesIn(kMemoryRows), RowName());

struct NoMemoryRow {
    const char* name;
    std::function<bool(uint32_t)> policy;
};
// The first row refuses one exact size, the second everything from 17,408 bytes up, which leaves
// entry 0 without even its smallest buffer.
const NoMemoryRow kNoMemoryRows[] = {
    {"block buffer", [](uint32_t size) { return size != kBlockBufferSize; }},
    {"entry 0", [](uint32_t size) { return size < 17408; }},
};

struct NoMemory : DecodeSetTest, ::testing::WithParamInterface<NoMemoryRow> {};

TEST_P(NoMemory, StopsWithItsMessage) {
    const NoMemoryRow& c = GetParam();
    // The set opens with memory available, so that the failure belongs to prepare_decode_buffers
    // alone.
    open(encode_data_stream(block_image(1), 1));
    dbl::set_alloc_policy(c.policy);
    EXPECT_EQ(prepare_decode_buffers(*rs), -1);
    EXPECT_STREQ(rs->message_buffer, msg(*rs, MSG_NO_MEMORY));
}

INSTANTIATE_TEST_SUITE_P(For, NoMemory, ::testing::ValuesIn(kNoMemoryRows), RowName());

constexpr uint16_t kEdgeKey = 0xBEEF;
struct EdgeRow {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> image;
};
// Made when the tests are registered, not at static initialisation.
std::vector<EdgeRow> edge_rows() {
    const uint8_t two[] = {1, 2};  // code 0x02 1 2: odd length
    std::vector<uint8_t> some = noise(300, 9);
    // A stream may hold no blocks at all, and a block without image bytes must not be taken for
    // the end: the 300 bytes after it still have to arrive. The three code bytes of the last row
    // take the odd last byte through unscrambling.
    return {
        {"only the key words", key_words(kEdgeKey), {}},
        {"zero-length block",
         key_words(kEdgeKey) + encode_block(nullptr, 0, kEdgeKey) + encode_block(some.data(), 300, kEdgeKey), some},
        {"odd-length block", key_words(kEdgeKey) + encode_block(two, 2, kEdgeKey), {1, 2}},
    };
}

struct StreamEdgeCases : DecodeSetTest, ::testing::WithParamInterface<EdgeRow> {};

TEST_P(StreamEdgeCases, DecodeToTheirImage) {
    const EdgeRow& c = GetParam();
    open(c.stream);
    ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
    // Key and reserved word come from the first four bytes of the stream and must be kept even if
    // no block follows.
    EXPECT_EQ(rs->unscramble_key, kEdgeKey);
    EXPECT_EQ(rs->stream_reserved_word, 0x0BAD);
    EXPECT_TRUE(decoded() == c.image);
    // The stream is used up: a further fill is empty.
    EXPECT_EQ(decode_blocks(*rs, rs->decode_buffers[0].base, rs->decode_buffers[0].capacity), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamEdgeCases, ::testing::ValuesIn(edge_rows()), RowName());

// A stream with one fault and the message it must lead to.
struct DamageRow {
    const char* name;
    std::vector<uint8_t> stream;
    MessageId message;
    bool small_buffers;  // entry 0 of capacity 16,384
};
std::vector<DamageRow> damage_rows() {
    // A complete block of 2 + 2 + 4 = 8 bytes that expands to five bytes of 0xAA; the first two
    // rows damage it.
    std::vector<uint8_t> valid = raw_frame({0x45, 0xAA}, 2);
    std::vector<uint8_t> crc_flipped = valid;
    crc_flipped.back() ^= 0x01;
    // 0xDF 0xFF is a long fill of 8191. Two of them make 16,382 and fit into a buffer of 16,384,
    // the third brings 24,573 and does not; a larger buffer would have room for all three, hence
    // small_buffers in that row.
    std::vector<uint8_t> long_fill = {0xDF, 0xFF, 0x00};
    // The cuts fall in the key words, the length and the CRC, and each counts as an input error,
    // unlike a stream that ends between blocks. In the row of 16,385 zero bytes every byte is an
    // empty literal and the CRC fits, so the length itself is the only fault.
    return {
        {"stored crc differs", key_words(0) + crc_flipped, MSG_CRC_ERROR, false},
        {"stream ends inside a block", key_words(0) + std::vector<uint8_t>(valid.begin(), valid.end() - 2),
         MSG_FILE_IO_ERROR, false},
        {"stream ends inside the length", key_words(0) + std::vector<uint8_t>{0x02}, MSG_FILE_IO_ERROR, false},
        {"stream ends inside the key words", {0x01, 0x02, 0x03}, MSG_FILE_IO_ERROR, false},
        {"length above 16,384", key_words(0) + raw_frame(std::vector<uint8_t>(16385, 0), 16385),
         MSG_DATA_FORMAT_ERROR, false},
        {"literal past the end of the block", key_words(0) + raw_frame({0x05, 1, 2}, 3), MSG_DATA_FORMAT_ERROR,
         false},
        {"runs past the room left", key_words(0) + raw_frame(long_fill + long_fill + long_fill, 9),
         MSG_DATA_FORMAT_ERROR, true},
    };
}

struct DamagedBlocks : DecodeSetTest, ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedBlocks, StopWithTheirFault) {
    const DamageRow& c = GetParam();
    open(c.stream);
    // Leaves 16,384 as the one capacity entry 0 can get; set after open() so that opening is not
    // affected.
    if (c.small_buffers) dbl::set_alloc_policy([](uint32_t size) { return size <= 17408; });
    EXPECT_EQ(prepare_decode_buffers(*rs), -1);
    EXPECT_STREQ(rs->message_buffer, msg(*rs, c.message));
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedBlocks, ::testing::ValuesIn(damage_rows()), RowName());

// The same straddling block with file 2 already at hand, or supplied only when the run asks for
// it.
struct StraddleRow {
    const char* name;
    bool from_a;
};
const StraddleRow kStraddleRows[] = {
    {"from C:, both beside", false},
    {"from A:, file 2 on the next diskette", true},
};

struct BlockStraddlingTwoFiles : DecodeSetTest, ::testing::WithParamInterface<StraddleRow> {};

TEST_P(BlockStraddlingTwoFiles, DecodesWhole) {
    // 40,000 bytes are more than two blocks and less than three, so entry 0 at its largest takes
    // them all and no further buffers are added.
    std::vector<uint8_t> image = noise(40000, 11);
    std::vector<uint8_t> stream = encode_data_stream(image, 0x1357);
    char prompt_part[kSourceDisketteTextSize];
    const bool from_a = GetParam().from_a;
    if (from_a) {
        // Yes to going on without file 2; at the prompt for its diskette
        // the user puts it in.
        dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
        dbl::set_input("\nY\n\n\n\n");
        // Called at each read with the output so far. It uses the catalogue and files, both filled
        // by open() before the run starts, so it can be installed ahead of that call.
        dbl::on_read([&](int, const std::string& out) {
            compose_message(prompt_part, sizeof prompt_part, msg(*rs, MSG_FILE_DISKETTE), "MKDISK1.DAT");
            // Writes file 2 once, at the first read after its prompt has appeared; before that the
            // run has to manage without it.
            if (out.find(prompt_part) != std::string::npos && !std::filesystem::exists(files.paths[1]))
                write_bytes(files.paths[1], files.contents[1]);
        });
    }
    // The border lies inside the second block.
    open(stream, 30000, !from_a);
    // Makes sure the share of 30,000 did split the stream; with a single file there would be no
    // border to cross.
    ASSERT_EQ(files.paths.size(), 2u);
    ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
    EXPECT_TRUE(decoded() == image);
    // Shows that decoding moved on to file 2 in the middle of a block.
    EXPECT_EQ(rs->current_file, 2);
    if (from_a) {
        EXPECT_NE(dbl::output().find(prompt_part), std::string::npos);
        // File 2 is recorded as found on the first further source diskette, the character 1.
        EXPECT_EQ(rs->disk_code[1], 0x31);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, BlockStraddlingTwoFiles, ::testing::ValuesIn(kStraddleRows), RowName());

}  // namespace
