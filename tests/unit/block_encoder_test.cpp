// The block encoder against the program's own decoder: whatever the content,
// every block stays within the decoder's limits and expands back to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "diskregen/records.h"
#include "double/host_double.h"
#include "driver/driver.h"
#include "payload/crc32.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

std::vector<uint8_t> fill(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

std::vector<uint8_t> text(size_t n) {
    const std::string line = "The quick brown fox jumps over the lazy dog.\r\n";
    std::vector<uint8_t> v;
    while (v.size() < n) v.push_back(static_cast<uint8_t>(line[v.size() % line.size()]));
    return v;
}

// A stream read back by the program's own decoder from a one-file set, as
// a run reads it.  Decode buffers of the smallest size take one block per
// fill, so a block that expands beyond 16,384 bytes is a fault, as is one
// that stores more or fails its CRC.
struct ProgramDecode {
    std::vector<uint8_t> image;
    std::string fault;  // the program's message, "" when the whole stream decoded
    uint16_t key = 0;
    uint16_t reserved_word = 0;
};

ProgramDecode decode_with_program(const std::vector<uint8_t>& stream) {
    ProgramDecode d;
    dbl::reset();
    auto rs = std::make_unique<RunState>();
    SetFixture set;
    std::string reason;
    if (!write_set_fixture("MKDISK.EXE", std::vector<uint8_t>(16, 'S'), {}, stream, 0, 1700000000u, &set, &reason)) {
        d.fault = reason;
        return d;
    }
    fill_message_catalogue(*rs);
    start_up(*rs, set.program_path.c_str());
    dbl::set_alloc_policy([](uint32_t size) { return size <= 17408; });
    if (open_data_file_set(*rs, rs->program_path) != 0 || prepare_decode_buffers(*rs) != 0) {
        d.fault = rs->message_buffer;
    } else {
        d.key = rs->unscramble_key;
        d.reserved_word = rs->stream_reserved_word;
        DecodeBuffer& b = rs->decode_buffers[0];
        while (b.end_ptr != b.base) {
            d.image.insert(d.image.end(), b.base, b.end_ptr);
            if (fill_decode_buffer(*rs, b) != 0) {
                d.fault = rs->message_buffer;
                break;
            }
        }
    }
    release_decode_buffers(*rs);
    release_data_file_set(*rs);
    remove_set_fixture(set);
    return d;
}

TEST(BlockEncoder, StreamsDecodeBackToTheirContent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"zeros", fill(100000, 0)},
        {"repeated byte", fill(40000, 0xE5)},
        {"noise", noise(70000, 7)},
        {"text", text(30000)},
        {"run across a block border", concat({noise(16380, 1), fill(40, 0xF6), noise(20000, 2)})},
        {"noise up to a block border, then a run", concat({noise(16384, 3), fill(100, 0), noise(5, 4)})},
        {"form borders", concat({fill(63, 1), fill(64, 2), fill(8191, 3), fill(8192, 4), noise(63, 5),
                                 fill(2, 6), noise(64, 7), fill(3, 8)})},
    };
    for (uint16_t key : {uint16_t{0}, uint16_t{0xA55A}}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> stream = encode_data_stream(c.content, key, 0x1234);
            ProgramDecode back = decode_with_program(stream);
            EXPECT_EQ(back.fault, "") << c.name;
            EXPECT_EQ(back.key, key) << c.name;
            EXPECT_EQ(back.reserved_word, 0x1234) << c.name;
            EXPECT_TRUE(back.image == c.content) << c.name << " key " << key;
        }
    }
}

TEST(BlockEncoder, RepeatsAreCodedAsFillRunsAndScrambled) {
    const uint8_t five[] = {'A', 'A', 'A', 'A', 'A'};
    std::vector<uint8_t> block = encode_block(five, sizeof five, 0x0102);
    // Code 0x45 'A' read as the word 0x4145, plus the key.
    std::vector<uint8_t> head(block.begin(), block.begin() + 4);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x02, 0x00, 0x47, 0x42}));
    ASSERT_EQ(block.size(), 8u);
    EXPECT_EQ(get_u32(&block[4]), crc32_update(block.data(), 4, 0));

    std::vector<uint8_t> zeros(16384, 0);
    block = encode_block(zeros.data(), zeros.size(), 0);
    EXPECT_LT(block.size(), 16u);
}

}  // namespace
