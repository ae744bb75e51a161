// The block encoder against the program's own decoder: whatever the content,
// every block stays within the decoder's limits and expands back to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "diskregen/records.h"
#include "payload/crc32.h"
#include "payload/decoder.h"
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

// Decodes a data stream block by block as the program does, checking each
// block's limits and CRC on the way.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& s, uint16_t key, std::string* fault) {
    std::vector<uint8_t> image;
    if (s.size() < 4 || get_u16(&s[0]) != key) {
        *fault = "key word";
        return image;
    }
    std::vector<uint8_t> block(kMaxBlockLength + 1);
    std::vector<uint8_t> out(kMaxBlockExpansion);
    size_t pos = 4;
    while (pos < s.size()) {
        if (s.size() - pos < 6) return *fault = "truncated frame", image;
        uint16_t length = get_u16(&s[pos]);
        if (length > kMaxBlockLength) return *fault = "stored length " + std::to_string(length), image;
        if (s.size() - pos < 6u + length) return *fault = "truncated block", image;
        if (crc32_update(&s[pos], 2u + length, 0) != get_u32(&s[pos + 2 + length])) return *fault = "crc", image;
        memcpy(block.data(), &s[pos + 2], length);
        unscramble_block(key, block.data(), block.data(), length);
        int32_t n = expand_runs(block.data(), out.data(), length, kMaxBlockExpansion);
        if (n < 0) return *fault = "expansion", image;
        image.insert(image.end(), out.begin(), out.begin() + n);
        pos += 6u + length;
    }
    return image;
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
            ASSERT_GE(stream.size(), 4u);
            EXPECT_EQ(get_u16(&stream[2]), 0x1234) << c.name;
            std::string fault;
            std::vector<uint8_t> back = decode_stream(stream, key, &fault);
            EXPECT_EQ(fault, "") << c.name;
            EXPECT_TRUE(back == c.content) << c.name << " key " << key;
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
