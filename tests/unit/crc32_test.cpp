// CRC-32 without inversions: reference values, folding in pieces, zero
// bytes, and agreement with a bit-at-a-time computation at every length and
// alignment the word loops can meet, long ranges included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "payload/crc32.h"

namespace {

uint32_t crc_of(const char* text) {
    return crc32_update(reinterpret_cast<const uint8_t*>(text), strlen(text), 0);
}

uint32_t bitwise_crc(const uint8_t* p, size_t n, uint32_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(Crc32, ReferenceValues) {
    EXPECT_EQ(crc_of("123456789"), 0x2DFD2D88u);
    EXPECT_EQ(crc_of("abc"), 0xCA6598D0u);
    // One byte from 0 is that byte's table entry.
    const uint8_t one = 1, last = 255;
    EXPECT_EQ(crc32_update(&one, 1, 0), 0x77073096u);
    EXPECT_EQ(crc32_update(&last, 1, 0), 0x2D02EF8Du);
    // The complement of the common CRC-32 started from all ones.
    const uint8_t* digits = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(~crc32_update(digits, 9, 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(Crc32, EmptyRangeAndZeroBytes) {
    EXPECT_EQ(crc32_update(nullptr, 0, 0), 0u);
    EXPECT_EQ(crc32_update(nullptr, 0, 0x2DFD2D88u), 0x2DFD2D88u);
    std::vector<uint8_t> zeros(100, 0);
    EXPECT_EQ(crc32_update(zeros.data(), zeros.size(), 0), 0u);
    // Leading zero bytes leave a running value of 0 alone.
    std::vector<uint8_t> padded(zeros);
    const char* digits = "123456789";
    padded.insert(padded.end(), digits, digits + 9);
    EXPECT_EQ(crc32_update(padded.data(), padded.size(), 0), 0x2DFD2D88u);
}

TEST(Crc32, FoldingInPiecesEqualsOneCall) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(crc32_update(d + 4, 5, crc32_update(d, 4, 0)), 0x2DFD2D88u);

    std::vector<uint8_t> buf(70000);
    uint32_t x = 1;
    for (auto& b : buf) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    uint32_t whole = crc32_update(buf.data(), buf.size(), 0);
    EXPECT_EQ(whole, bitwise_crc(buf.data(), buf.size(), 0));
    uint32_t folded = 0;
    for (size_t at = 0; at < buf.size(); at += 16384)
        folded = crc32_update(buf.data() + at, std::min<size_t>(16384, buf.size() - at), folded);
    EXPECT_EQ(folded, whole);
}

TEST(Crc32, EveryLengthAndAlignment) {
    std::vector<uint8_t> buf(300);  // past the point where long ranges take the lanes
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t len = 0; len + offset <= buf.size(); ++len)
            ASSERT_EQ(crc32_update(buf.data() + offset, len, 0x1234u),
                      bitwise_crc(buf.data() + offset, len, 0x1234u))
                << "offset " << offset << " length " << len;
}

}  // namespace
