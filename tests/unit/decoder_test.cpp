// The block decoder: run expansion, unscrambling, and the decode buffers
// filled from a data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "diskregen/records.h"
#include "payload/decoder.h"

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

}  // namespace
