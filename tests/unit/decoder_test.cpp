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
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

std::vector<uint8_t> with_tail(std::vector<uint8_t> head, size_t n, uint8_t value) {
    head.insert(head.end(), n, value);
    return head;
}

TEST(ExpandRuns, ControlBytesAndOverruns) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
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
        if (!c.expected.empty()) {
            EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), dst.begin())) << c.name;
        }
        EXPECT_EQ(std::count(dst.begin() + c.room, dst.end(), 0xCC), 64) << c.name;
    }
}

TEST(ExpandRuns, EmptyFillIntoNoRoomTouchesNothing) {
    // A room of 0 may come without a buffer at all; UBSan reports any
    // memset or memcpy handed the null pointer, even for 0 bytes.
    const uint8_t fill[] = {0xC0, 0x00, 0x77};
    const uint8_t literal[] = {0x80, 0x00};
    EXPECT_EQ(expand_runs(fill, nullptr, sizeof fill, 0), 0);
    EXPECT_EQ(expand_runs(literal, nullptr, sizeof literal, 0), 0);
}

TEST(UnscrambleBlock, WordsLessTheKeyAndAnOddLastByte) {
    const uint16_t key = 0x9A3C;
    for (uint16_t length : {0, 1, 2, 3, 7}) {
        std::vector<uint8_t> src = bytes({0x00, 0x01, 0xFF, 0x7F, 0x3B, 0x9A, 0x10});
        std::vector<uint8_t> dst(src.size(), 0xEE);
        EXPECT_EQ(unscramble_block(key, src.data(), dst.data(), length), length);
        for (uint16_t i = 0; i + 1 < length; i += 2)
            EXPECT_EQ(get_u16(&dst[i]), static_cast<uint16_t>(get_u16(&src[i]) - key)) << length << "@" << i;
        if (length % 2) {
            EXPECT_EQ(dst[length - 1], static_cast<uint8_t>(src[length - 1] - 0x3C)) << length;
        }
        EXPECT_TRUE(std::all_of(dst.begin() + length, dst.end(), [](uint8_t b) { return b == 0xEE; }));
        // In place gives the same.
        std::vector<uint8_t> in_place = src;
        unscramble_block(key, in_place.data(), in_place.data(), length);
        EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + length, in_place.begin())) << length;
    }
}

// The word-wise form against the plain one word at a time, at every length
// and alignment its steps and tails meet, with keys whose lanes borrow.
TEST(UnscrambleBlock, WordWiseEqualsWordByWord) {
    std::vector<uint8_t> src(300);
    uint32_t x = 7;
    for (auto& b : src) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    src[16] = src[17] = 0x00;  // a word below every key
    src[18] = src[19] = 0xFF;
    for (uint16_t key : {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0x9A3C, 0xFFFF}) {
        for (size_t offset = 0; offset < 8; ++offset) {
            for (uint16_t length = 0; length + offset <= 120; ++length) {
                const uint8_t* in = src.data() + offset;
                std::vector<uint8_t> expected(in, in + length);
                for (uint16_t i = 0; i + 1 < length; i += 2)
                    put_u16(&expected[i], static_cast<uint16_t>(get_u16(in + i) - key));
                if (length % 2) expected[length - 1] = static_cast<uint8_t>(in[length - 1] - (key & 0xFF));
                std::vector<uint8_t> dst(length + 8, 0xEE);
                unscramble_block(key, in, dst.data() + 1, length);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), dst.begin() + 1))
                    << "key " << key << " offset " << offset << " length " << length;
                ASSERT_EQ(dst[0], 0xEE);
                ASSERT_EQ(dst[length + 1], 0xEE);
                std::vector<uint8_t> in_place(in, in + length);
                unscramble_block(key, in_place.data(), in_place.data(), length);
                ASSERT_EQ(in_place, expected) << "in place, key " << key << " length " << length;
            }
        }
    }
}

// ---- Decode buffers filled from a data set -------------------------------

// An image of count blocks' worth, block i filled with i + 1: the encoder
// cuts it into blocks of exactly 16,384 image bytes.
std::vector<uint8_t> block_image(int count) {
    std::vector<uint8_t> v;
    for (int i = 0; i < count; ++i) v.insert(v.end(), kMaxBlockExpansion, static_cast<uint8_t>(i + 1));
    return v;
}

// A block framed by hand from raw code, with key 0 (nothing to scramble).
std::vector<uint8_t> raw_frame(const std::vector<uint8_t>& code, uint16_t length) {
    std::vector<uint8_t> f(2);
    put_u16(f.data(), length);
    f.insert(f.end(), code.begin(), code.end());
    uint32_t crc = crc32_update(f.data(), f.size(), 0);
    f.resize(f.size() + 4);
    put_u32(&f[f.size() - 4], crc);
    return f;
}

std::vector<uint8_t> key_words(uint16_t key) {
    std::vector<uint8_t> w(4);
    put_u16(w.data(), key);
    put_u16(&w[2], 0x0BAD);
    return w;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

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
        release_decode_buffers(*rs);
        release_data_file_set(*rs);
        EXPECT_TRUE(remove_temp_dir(dir));
    }

    // A new run in a new directory, for the next case of a table.
    void restart() {
        TearDown();
        SetUp();
        rs = std::make_unique<RunState>();
        files = DataSetFiles{};
    }

    // Writes the set (files 2.. only when beside) and opens it as a run does.
    void open(const std::vector<uint8_t>& stream, uint32_t max_share = 0, bool beside = true) {
        std::string reason;
        ASSERT_TRUE(build_data_set(dir + "/MKDISK.EXE", std::vector<uint8_t>(64, 'S'), {}, stream, max_share,
                                   1700000000u, &files, &reason))
            << reason;
        for (size_t i = 0; i < files.paths.size(); ++i)
            if (i == 0 || beside) write_bytes(files.paths[i], files.contents[i]);
        fill_message_catalogue(*rs);
        start_up(*rs, files.paths[0].c_str());
        ASSERT_EQ(open_data_file_set(*rs, rs->program_path), 0);
    }

    size_t filled(int entry) const {
        const DecodeBuffer& b = rs->decode_buffers[entry];
        return static_cast<size_t>(b.end_ptr - b.base);
    }

    // Every entry's bytes in order.
    std::vector<uint8_t> decoded() const {
        std::vector<uint8_t> v;
        for (int i = 0; i <= rs->extra_buffer_count; ++i)
            v.insert(v.end(), rs->decode_buffers[i].base, rs->decode_buffers[i].end_ptr);
        return v;
    }
};

TEST_F(DecodeSetTest, FillsAsMemoryAllows) {
    struct Case {
        const char* name;
        std::function<bool(uint32_t)> policy;
        int blocks;                  // in the stream
        std::vector<int> per_entry;  // blocks each entry takes
        const char* allocated;       // the debug lines
        const char* sizes;
    } cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        rs->debug_enabled = 1;
        std::vector<uint8_t> image = block_image(c.blocks);
        open(encode_data_stream(image, 0x3C5A));
        dbl::set_alloc_policy(c.policy);
        size_t before = dbl::output().size();
        ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
        EXPECT_EQ(filled(0), c.per_entry[0] * kMaxBlockExpansion);
        EXPECT_EQ(rs->decode_buffers[0].read_ptr, rs->decode_buffers[0].base);
        ASSERT_EQ(add_decode_buffers(*rs), 0) << rs->message_buffer;
        EXPECT_EQ(rs->extra_buffer_count, c.per_entry.size() - 1);
        size_t total = 0;
        for (size_t i = 0; i < c.per_entry.size(); ++i) {
            EXPECT_EQ(filled(static_cast<int>(i)), c.per_entry[i] * kMaxBlockExpansion) << "entry " << i;
            total += c.per_entry[i] * kMaxBlockExpansion;
        }
        std::vector<uint8_t> got = decoded();
        EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin()) && got.size() == total);

        std::string blank = std::string(73, ' ') + "\r";
        std::string reading = msg(*rs, MSG_READING_DATA);
        EXPECT_EQ(dbl::output().substr(before),
                  c.allocated + reading + blank + "Additional data buf size : " + reading + c.sizes + "\n" + blank);
        // The same lines went to the trace log.
        std::string logged = read_text(dir + "/MKDISK.LOG");
        EXPECT_NE(logged.find(std::string(c.allocated, strlen(c.allocated) - 1) + "\r\n"), std::string::npos);
    }
}

TEST_F(DecodeSetTest, NoMemory) {
    struct Case {
        const char* name;
        std::function<bool(uint32_t)> policy;
    } cases[] = {
        {"block buffer", [](uint32_t size) { return size != kBlockBufferSize; }},
        {"entry 0", [](uint32_t size) { return size < 17408; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        open(encode_data_stream(block_image(1), 1));
        dbl::set_alloc_policy(c.policy);
        EXPECT_EQ(prepare_decode_buffers(*rs), -1);
        EXPECT_STREQ(rs->message_buffer, msg(*rs, MSG_NO_MEMORY));
    }
}

TEST_F(DecodeSetTest, StreamEdgeCases) {
    const uint16_t key = 0xBEEF;
    const uint8_t two[] = {1, 2};  // code 0x02 1 2: odd length
    std::vector<uint8_t> some = noise(300, 9);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> image;
    } cases[] = {
        {"only the key words", key_words(key), {}},
        {"zero-length block", key_words(key) + encode_block(nullptr, 0, key) + encode_block(some.data(), 300, key),
         some},
        {"odd-length block", key_words(key) + encode_block(two, 2, key), {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        open(c.stream);
        ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
        EXPECT_EQ(rs->unscramble_key, key);
        EXPECT_EQ(rs->stream_reserved_word, 0x0BAD);
        EXPECT_TRUE(decoded() == c.image);
        // The stream is used up: a further fill is empty.
        EXPECT_EQ(decode_blocks(*rs, rs->decode_buffers[0].base, rs->decode_buffers[0].capacity), 0);
    }
}

TEST_F(DecodeSetTest, DamagedBlocks) {
    std::vector<uint8_t> valid = raw_frame({0x45, 0xAA}, 2);
    std::vector<uint8_t> crc_flipped = valid;
    crc_flipped.back() ^= 0x01;
    std::vector<uint8_t> long_fill = {0xDF, 0xFF, 0x00};
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        MessageId message;
        bool small_buffers;  // entry 0 of capacity 16,384
    } cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        open(c.stream);
        if (c.small_buffers) dbl::set_alloc_policy([](uint32_t size) { return size <= 17408; });
        EXPECT_EQ(prepare_decode_buffers(*rs), -1);
        EXPECT_STREQ(rs->message_buffer, msg(*rs, c.message));
    }
}

TEST_F(DecodeSetTest, BlockStraddlingTwoFiles) {
    std::vector<uint8_t> image = noise(40000, 11);
    std::vector<uint8_t> stream = encode_data_stream(image, 0x1357);
    char prompt_part[kSourceDisketteTextSize];
    for (bool from_a : {false, true}) {
        SCOPED_TRACE(from_a ? "from A:, file 2 on the next diskette" : "from C:, both beside");
        restart();
        if (from_a) {
            // Yes to going on without file 2; at the prompt for its diskette
            // the user puts it in.
            dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
            dbl::set_input("\nY\n\n\n\n");
            dbl::on_read([&](int, const std::string& out) {
                compose_message(prompt_part, sizeof prompt_part, msg(*rs, MSG_FILE_DISKETTE), "MKDISK1.DAT");
                if (out.find(prompt_part) != std::string::npos && !std::filesystem::exists(files.paths[1]))
                    write_bytes(files.paths[1], files.contents[1]);
            });
        }
        // The border lies inside the second block.
        open(stream, 30000, !from_a);
        ASSERT_EQ(files.paths.size(), 2u);
        ASSERT_EQ(prepare_decode_buffers(*rs), 0) << rs->message_buffer;
        EXPECT_TRUE(decoded() == image);
        EXPECT_EQ(rs->current_file, 2);
        if (from_a) {
            EXPECT_NE(dbl::output().find(prompt_part), std::string::npos);
            EXPECT_EQ(rs->disk_code[1], 0x31);
        }
    }
}

}  // namespace
