// CRC-32 without inversions: reference values, folding in pieces, zero
// bytes, and agreement with a bit-at-a-time computation and with zlib at
// every length and alignment the word loops and the carry-less folding can
// meet, on both paths, long ranges included.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "payload/crc32.h"
#include "support/test_data.h"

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

// zlib's CRC-32 is the same register with an inversion before and after.
uint32_t zlib_oracle(const uint8_t* p, size_t n, uint32_t crc) {
    return ~static_cast<uint32_t>(crc32(~crc & 0xFFFFFFFFu, p, static_cast<uInt>(n)));
}

using CrcPath = uint32_t (*)(const uint8_t*, size_t, uint32_t);

class Crc32Path : public testing::TestWithParam<const char*> {
  protected:
    CrcPath path() const {
        if (std::strcmp(GetParam(), "tables") == 0) return crc32_update_tables;
        if (std::strcmp(GetParam(), "folding") == 0) return crc32_update_folding;
        return crc32_update;
    }
    void SetUp() override {
        if (std::strcmp(GetParam(), "folding") == 0 && !crc32_folding_present())
            GTEST_SKIP() << "this processor has no carry-less multiplication";
    }
};

// Every length up to past four 64-byte folds and their 16-byte and byte
// tails, at every alignment of a 16-byte load, from several running values.
TEST_P(Crc32Path, AgreesWithZlibAtEveryLengthAndAlignment) {
    const CrcPath f = path();
    std::vector<uint8_t> buf = noise(600, 0x9E3779B9u);
    for (uint32_t start : {0u, 0x1234u, 0xFFFFFFFFu, 0x2DFD2D88u})
        for (size_t offset = 0; offset < 16; ++offset)
            for (size_t len = 0; len + offset <= buf.size(); ++len)
                ASSERT_EQ(f(buf.data() + offset, len, start), zlib_oracle(buf.data() + offset, len, start))
                    << "start " << start << " offset " << offset << " length " << len;
}

TEST_P(Crc32Path, AgreesWithZlibOnLongRanges) {
    const CrcPath f = path();
    std::vector<uint8_t> buf = noise((1u << 20) + 77, 0x9E3779B9u);
    for (size_t len : {size_t{16384}, size_t{16386}, size_t{65535}, size_t{1} << 20, buf.size()})
        for (size_t offset : {size_t{0}, size_t{3}}) {
            if (len + offset > buf.size()) continue;
            EXPECT_EQ(f(buf.data() + offset, len, 0x5A5A5A5Au), zlib_oracle(buf.data() + offset, len, 0x5A5A5A5Au))
                << "offset " << offset << " length " << len;
        }
    // Zeros and all ones exercise the products' carries-free extremes.
    std::vector<uint8_t> zeros(4096, 0), ones(4096, 0xFF);
    EXPECT_EQ(f(zeros.data(), zeros.size(), 0), 0u);
    EXPECT_EQ(f(ones.data(), ones.size(), 0), zlib_oracle(ones.data(), ones.size(), 0));
    EXPECT_EQ(f(zeros.data(), zeros.size(), 0xFFFFFFFFu), zlib_oracle(zeros.data(), zeros.size(), 0xFFFFFFFFu));
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32Path, testing::Values("chosen", "tables", "folding"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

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
