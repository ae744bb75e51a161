// CRC-32 without inversions: reference values, folding in pieces, zero
// bytes, agreement with a bit-at-a-time computation, and each path (the
// tables and every carry-less fold the processor has) held to zlib at
// every length and alignment the word loops and the folds meet, long
// ranges included.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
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

// One input of the table every path is held to.
struct CrcInput {
    size_t offset, length;
    uint32_t start;
};

// Every length up to past two 256-byte steps of the widest fold, so that
// each fold meets every count of its steps, of 16-byte blocks after them
// and of bytes after those, at every alignment of a 64-byte load, from
// several running values; then long ranges, odd and misaligned ones too.
const std::vector<uint8_t>& crc_bytes() {
    static const std::vector<uint8_t> bytes = noise((1u << 20) + 200, 0x9E3779B9u);
    return bytes;
}

std::vector<CrcInput> crc_inputs() {
    std::vector<CrcInput> inputs;
    for (uint32_t start : {0u, 0x1234u, 0xFFFFFFFFu, 0x2DFD2D88u})
        for (size_t offset = 0; offset < 64; ++offset)
            for (size_t length = 0; length <= 600; ++length) inputs.push_back({offset, length, start});
    for (size_t length : {size_t{16383}, size_t{16384}, size_t{16385}, size_t{65535}, size_t{1} << 20,
                          (size_t{1} << 20) + 77})
        for (size_t offset : {size_t{0}, size_t{3}, size_t{61}}) inputs.push_back({offset, length, 0x5A5A5A5Au});
    return inputs;
}

// The probe against the system's own view: Linux lists a feature in
// /proc/cpuinfo only when the processor has it and the kernel saves the
// registers it needs.
TEST(Crc32, ChosenPathIsWhatTheSystemReports) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no /proc/cpuinfo with the processor's flags on this system";
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    auto has = [&](const char* f) { return flags.count(f) != 0; };
    CrcPath want = CrcPath::tables;
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    if (has("pclmulqdq")) want = CrcPath::fold128;
    if (want == CrcPath::fold128 && has("vpclmulqdq") && has("avx2")) want = CrcPath::fold256;
    if (want == CrcPath::fold256 && has("avx512f")) want = CrcPath::fold512;
#endif
    EXPECT_STREQ(crc32_path_name(crc32_chosen_path()), crc32_path_name(want));
    for (CrcPath path : kCrcPaths) EXPECT_EQ(crc32_path_present(path), path <= want) << crc32_path_name(path);
}

// Each path, forced, held to zlib; "chosen" is crc32_update itself.
class Crc32Path : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (std::strcmp(GetParam(), "chosen") == 0) return;
        for (CrcPath p : kCrcPaths)
            if (std::strcmp(GetParam(), crc32_path_name(p)) == 0) path_ = p;
        if (!crc32_path_present(path_))
            GTEST_SKIP() << "this processor or its system lacks what " << GetParam() << " needs ("
                         << (path_ == CrcPath::fold512 ? "AVX-512F and VPCLMULQDQ, with XCR0 saving the AVX-512 state"
                             : path_ == CrcPath::fold256 ? "AVX2 and VPCLMULQDQ, with XCR0 saving the AVX state"
                                                         : "PCLMULQDQ")
                         << "); the fastest here is " << crc32_path_name(crc32_chosen_path());
    }
    uint32_t run(const uint8_t* p, size_t n, uint32_t crc) const {
        return std::strcmp(GetParam(), "chosen") == 0 ? crc32_update(p, n, crc) : crc32_update_path(path_, p, n, crc);
    }
    CrcPath path_ = CrcPath::tables;
};

TEST_P(Crc32Path, AgreesWithZlib) {
    const std::vector<uint8_t>& bytes = crc_bytes();
    for (const CrcInput& in : crc_inputs())
        ASSERT_EQ(run(bytes.data() + in.offset, in.length, in.start),
                  zlib_oracle(bytes.data() + in.offset, in.length, in.start))
            << "start " << in.start << " offset " << in.offset << " length " << in.length;
}

TEST_P(Crc32Path, ExtremeBytes) {
    // Zeros and all ones: the products with nothing and with every bit set.
    std::vector<uint8_t> zeros(4096, 0), ones(4096, 0xFF);
    EXPECT_EQ(run(zeros.data(), zeros.size(), 0), 0u);
    EXPECT_EQ(run(ones.data(), ones.size(), 0), zlib_oracle(ones.data(), ones.size(), 0));
    EXPECT_EQ(run(zeros.data(), zeros.size(), 0xFFFFFFFFu), zlib_oracle(zeros.data(), zeros.size(), 0xFFFFFFFFu));
    // A range in pieces that end inside a step of every fold.
    const std::vector<uint8_t>& bytes = crc_bytes();
    uint32_t pieces = 0;
    size_t at = 0;
    for (size_t piece : {size_t{300}, size_t{77}, size_t{4096}, size_t{255}, size_t{1000}}) {
        pieces = run(bytes.data() + at, piece, pieces);
        at += piece;
    }
    EXPECT_EQ(pieces, zlib_oracle(bytes.data(), at, 0));
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32Path, testing::Values("chosen", "tables", "fold128", "fold256", "fold512"),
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
