// CRC-32 without inversions, two ways to the same value.
//
// On x86-64 processors with carry-less multiplication (PCLMULQDQ) ranges of
// 64 bytes and more are folded 64 bytes per step and reduced to the register
// with a Barrett step; whatever is left over goes through the tables.
// Elsewhere the table path does all of it: sixteen bytes per step through
// sixteen tables, and long ranges split first into five interleaved lanes of
// words so that five lookup chains run side by side.
//
// The tables are computed by the compiler from the polynomial, so they are
// fixed data of the program and nothing is computed at start.
#include "payload/crc32.h"

#include <array>
#include <cstring>

#include "diskregen/records.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DISKREGEN_CRC_FOLDING 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

constexpr size_t kLanes = 5;
constexpr size_t kBlock = 8 * kLanes;  // one word of each lane

// row[k][i]: the register after byte i followed by k zero bytes, from 0.
// Rows 0 to 15 slice sixteen bytes per step; a braid row for byte offset j
// of a word is byte i followed by the rest of the word and the other lanes'
// words, all zero: k = kBlock - 1 - j.
struct CrcTables {
    uint32_t slice[16][256];
    uint32_t braid[8][256];
};

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    std::array<uint32_t, 256> row{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        row[i] = c;
    }
    const std::array<uint32_t, 256> byte_row = row;
    for (size_t k = 0; k < kBlock; ++k) {
        if (k > 0)
            for (auto& v : row) v = (v >> 8) ^ byte_row[v & 0xFF];
        for (size_t i = 0; i < 256; ++i) {
            if (k < 16) t.slice[k][i] = row[i];
            if (k >= kBlock - 8) t.braid[kBlock - 1 - k][i] = row[i];
        }
    }
    return t;
}

constexpr CrcTables kTables = make_crc_tables();
static_assert(kTables.slice[0][1] == 0x77073096u && kTables.slice[0][255] == 0x2D02EF8Du,
              "the byte table of the reflected CRC-32");

// What one lane's word adds to the register one braid block later.
inline uint32_t braid_word(uint64_t w) {
    const auto& b = kTables.braid;
    return b[0][w & 0xFF] ^ b[1][(w >> 8) & 0xFF] ^ b[2][(w >> 16) & 0xFF] ^ b[3][(w >> 24) & 0xFF] ^
           b[4][(w >> 32) & 0xFF] ^ b[5][(w >> 40) & 0xFF] ^ b[6][(w >> 48) & 0xFF] ^ b[7][w >> 56];
}

// Eight bytes through the register, one lookup per byte.
inline uint32_t slice_word(uint64_t w) {
    const auto& s = kTables.slice;
    return s[7][w & 0xFF] ^ s[6][(w >> 8) & 0xFF] ^ s[5][(w >> 16) & 0xFF] ^ s[4][(w >> 24) & 0xFF] ^
           s[3][(w >> 32) & 0xFF] ^ s[2][(w >> 40) & 0xFF] ^ s[1][(w >> 48) & 0xFF] ^ s[0][w >> 56];
}

#ifdef DISKREGEN_CRC_FOLDING

// The folding constants, each x^n mod P(x) bit-reflected and shifted left by
// one (33 bits), as the reflected carry-less products need them: n = 4*128
// +- 32 folds 64 bytes onto the next 64, n = 128 +- 32 folds 16 bytes onto
// the next 16, n = 64 takes 96 bits to 64.  The Barrett pair is the
// reflected polynomial and the reflected quotient x^64 / P(x), 33 bits each.
constexpr uint64_t kNormalPolynomial = 0x104C11DB7u;

constexpr uint32_t reflect32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        if (v & (1u << i)) r |= 1u << (31 - i);
    return r;
}

constexpr uint64_t reflect33(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 33; ++i)
        if (v & (uint64_t{1} << i)) r |= uint64_t{1} << (32 - i);
    return r;
}

constexpr uint64_t x_pow_mod(unsigned n) {
    uint64_t r = 1;  // x^0
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (uint64_t{1} << 32)) r ^= kNormalPolynomial;
    }
    return r;
}

constexpr uint64_t fold_constant(unsigned n) { return uint64_t{reflect32(static_cast<uint32_t>(x_pow_mod(n)))} << 1; }

// floor(x^64 / P(x)) over GF(2).
constexpr uint64_t x64_quotient() {
    uint64_t q = 0;
    // The remainder's top 33 bits, aligned with P(x); x^64 is x^32 times
    // the first quotient bit's place.
    uint64_t rem_hi = uint64_t{1} << 32;
    for (int bit = 32; bit >= 0; --bit) {
        if (rem_hi & (uint64_t{1} << 32)) {
            q |= uint64_t{1} << bit;
            rem_hi ^= kNormalPolynomial;
        }
        rem_hi <<= 1;
    }
    return q;
}

constexpr uint64_t kFold4Lo = fold_constant(4 * 128 + 32);
constexpr uint64_t kFold4Hi = fold_constant(4 * 128 - 32);
constexpr uint64_t kFold1Lo = fold_constant(128 + 32);
constexpr uint64_t kFold1Hi = fold_constant(128 - 32);
constexpr uint64_t kFold64 = fold_constant(64);
constexpr uint64_t kBarrettPoly = reflect33(kNormalPolynomial);
constexpr uint64_t kBarrettQuotient = reflect33(x64_quotient());
static_assert(kFold4Lo == 0x154442BD4u && kFold4Hi == 0x1C6E41596u, "64-byte fold constants");
static_assert(kFold1Lo == 0x1751997D0u && kFold1Hi == 0x0CCAA009Eu, "16-byte fold constants");
static_assert(kFold64 == 0x163CD6124u, "96-to-64-bit constant");
static_assert(kBarrettPoly == 0x1DB710641u && kBarrettQuotient == 0x1F7011641u, "Barrett constants");

// One 16-byte fold: acc times the pair of constants, onto next.
__attribute__((target("pclmul,sse2"))) inline __m128i fold16(__m128i acc, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// len >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse2"))) uint32_t fold_range(const uint8_t* buf, size_t len, uint32_t crc) {
    const __m128i* p = reinterpret_cast<const __m128i*>(buf);
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = _mm_loadu_si128(p + 1);
    __m128i x3 = _mm_loadu_si128(p + 2);
    __m128i x4 = _mm_loadu_si128(p + 3);
    p += 4;
    len -= 64;

    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kFold4Hi), static_cast<long long>(kFold4Lo));
    for (; len >= 64; len -= 64, p += 4) {
        x1 = fold16(x1, k4, _mm_loadu_si128(p));
        x2 = fold16(x2, k4, _mm_loadu_si128(p + 1));
        x3 = fold16(x3, k4, _mm_loadu_si128(p + 2));
        x4 = fold16(x4, k4, _mm_loadu_si128(p + 3));
    }

    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1Hi), static_cast<long long>(kFold1Lo));
    x1 = fold16(x1, k1, x2);
    x1 = fold16(x1, k1, x3);
    x1 = fold16(x1, k1, x4);
    for (; len >= 16; len -= 16, ++p) x1 = fold16(x1, k1, _mm_loadu_si128(p));

    // 128 bits to 96, then to 64.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k1, 0x10));
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k64, 0x00));

    // Barrett reduction to the 32-bit register.
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(kBarrettQuotient), static_cast<long long>(kBarrettPoly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// One CPUID leaf tells (leaf 1, ECX bit 1); the compiler's full feature
// probe asks a dozen leaves, and in a virtual machine each one is a trap.
// SSE2 is part of x86-64 itself.
bool folding_present() {
    static const bool present = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0;
    }();
    return present;
}

#endif  // DISKREGEN_CRC_FOLDING

}  // namespace

uint32_t crc32_update_tables(const uint8_t* buf, size_t len, uint32_t crc) {
    // Each lane carries what its words add to the register at the same
    // lane's next word; the last block takes the lanes in again and runs
    // the plain register over them.
    if (len >= 2 * kBlock) {
        size_t blocks = len / kBlock - 1;
        uint32_t l0 = crc, l1 = 0, l2 = 0, l3 = 0, l4 = 0;
        for (size_t b = 0; b < blocks; ++b, buf += kBlock) {
            l0 = braid_word(load_le64(buf) ^ l0);
            l1 = braid_word(load_le64(buf + 8) ^ l1);
            l2 = braid_word(load_le64(buf + 16) ^ l2);
            l3 = braid_word(load_le64(buf + 24) ^ l3);
            l4 = braid_word(load_le64(buf + 32) ^ l4);
        }
        crc = slice_word(load_le64(buf) ^ l0);
        crc = slice_word(load_le64(buf + 8) ^ l1 ^ crc);
        crc = slice_word(load_le64(buf + 16) ^ l2 ^ crc);
        crc = slice_word(load_le64(buf + 24) ^ l3 ^ crc);
        crc = slice_word(load_le64(buf + 32) ^ l4 ^ crc);
        buf += kBlock;
        len -= (blocks + 1) * kBlock;
    }
    const auto& s = kTables.slice;
    while (len >= 16) {
        uint64_t lo = load_le64(buf) ^ crc;
        uint64_t hi = load_le64(buf + 8);
        crc = s[15][lo & 0xFF] ^ s[14][(lo >> 8) & 0xFF] ^ s[13][(lo >> 16) & 0xFF] ^ s[12][(lo >> 24) & 0xFF] ^
              s[11][(lo >> 32) & 0xFF] ^ s[10][(lo >> 40) & 0xFF] ^ s[9][(lo >> 48) & 0xFF] ^ s[8][lo >> 56] ^
              slice_word(hi);
        buf += 16;
        len -= 16;
    }
    while (len-- > 0) crc = (crc >> 8) ^ s[0][(crc ^ *buf++) & 0xFF];
    return crc;
}

bool crc32_folding_present() {
#ifdef DISKREGEN_CRC_FOLDING
    return folding_present();
#else
    return false;
#endif
}

uint32_t crc32_update_folding(const uint8_t* buf, size_t len, uint32_t crc) {
#ifdef DISKREGEN_CRC_FOLDING
    if (len >= 64) {
        size_t folded = len & ~size_t{15};
        crc = fold_range(buf, folded, crc);
        buf += folded;
        len -= folded;
    }
#endif
    return crc32_update_tables(buf, len, crc);
}

uint32_t crc32_update(const uint8_t* buf, size_t len, uint32_t crc) {
#ifdef DISKREGEN_CRC_FOLDING
    if (len >= 64 && folding_present()) return crc32_update_folding(buf, len, crc);
#endif
    return crc32_update_tables(buf, len, crc);
}
