// CRC-32 without inversions, four ways to the same value.
//
// On x86-64 processors with carry-less multiplication, ranges are folded
// onto a few registers that run side by side: four 128-bit registers, 64
// bytes a step (PCLMULQDQ); four 256-bit ones, 128 bytes a step (AVX2 and
// VPCLMULQDQ); four 512-bit ones, 256 bytes a step (AVX-512 and
// VPCLMULQDQ).  The wide registers are folded into one 128-bit register,
// which takes the rest of the 16-byte blocks one by one and is reduced to
// the 32-bit register with a Barrett step; the last bytes go through the
// tables.  Elsewhere the table path does all of it: sixteen bytes per step
// through sixteen tables, and long ranges split first into five interleaved
// lanes of words so that five lookup chains run side by side.
//
// The tables and the folding constants are computed by the compiler from the
// polynomial, so they are fixed data of the program and nothing is computed
// at start.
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

// The table path over any range.
uint32_t update_tables(const uint8_t* buf, size_t len, uint32_t crc) {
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

#ifdef DISKREGEN_CRC_FOLDING

// The folding constants.  Folding a 128-bit register over D bits of message
// onto the register D bits further on multiplies it by x^D modulo P(x); in
// the reflected order its first 64 bits meet x^(D+32) and its last 64 bits
// x^(D-32), each remainder bit-reflected and shifted left by one (33 bits),
// as the carry-less products of reflected operands need them.  n = 64 takes
// 96 bits to 64.  The Barrett pair is the reflected polynomial and the
// reflected quotient x^64 / P(x), 33 bits each.  All of them come from the
// polynomial alone, by the remainders of powers of x computed below.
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

// x^n mod P(x), one multiplication by x at a time.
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

// The pair of constants that folds a 128-bit register over d bits.
struct FoldPair {
    uint64_t lo, hi;
};
constexpr FoldPair fold_pair(unsigned d) { return {fold_constant(d + 32), fold_constant(d - 32)}; }

constexpr FoldPair kFold128 = fold_pair(128);       // one 16-byte block on
constexpr FoldPair kFold512 = fold_pair(4 * 128);   // four 128-bit registers on
constexpr FoldPair kFold1024 = fold_pair(4 * 256);  // four 256-bit registers on
constexpr FoldPair kFold2048 = fold_pair(4 * 512);  // four 512-bit registers on
constexpr FoldPair kFold256 = fold_pair(256);       // a 256-bit register onto the next
constexpr uint64_t kFold64 = fold_constant(64);
constexpr uint64_t kBarrettPoly = reflect33(kNormalPolynomial);
constexpr uint64_t kBarrettQuotient = reflect33(x64_quotient());
// The published values of the 128-bit fold, as a check of the generator.
static_assert(kFold512.lo == 0x154442BD4u && kFold512.hi == 0x1C6E41596u, "64-byte fold constants");
static_assert(kFold128.lo == 0x1751997D0u && kFold128.hi == 0x0CCAA009Eu, "16-byte fold constants");
static_assert(kFold64 == 0x163CD6124u, "96-to-64-bit constant");
static_assert(kBarrettPoly == 0x1DB710641u && kBarrettQuotient == 0x1F7011641u, "Barrett constants");
// The remainders compose: x^(a+b) = x^a * x^b (mod P), here for the longest
// distance through one carry-less product done by hand.
constexpr uint64_t mul_mod(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    for (int i = 31; i >= 0; --i) {
        r <<= 1;
        if (r & (uint64_t{1} << 32)) r ^= kNormalPolynomial;
        if (b & (uint64_t{1} << i)) r ^= a;
    }
    return r;
}
static_assert(x_pow_mod(2048 + 32) == mul_mod(x_pow_mod(1024), x_pow_mod(1024 + 32)), "powers of x compose");

#define DISKREGEN_TARGET_128 __attribute__((target("pclmul,sse2")))
#define DISKREGEN_TARGET_256 __attribute__((target("avx2,pclmul,vpclmulqdq")))
#define DISKREGEN_TARGET_512 __attribute__((target("avx512f,avx2,pclmul,vpclmulqdq")))
#define DISKREGEN_INLINE inline __attribute__((always_inline))

DISKREGEN_TARGET_128 DISKREGEN_INLINE __m128i pair128(FoldPair k) {
    return _mm_set_epi64x(static_cast<long long>(k.hi), static_cast<long long>(k.lo));
}

// One 16-byte fold: acc times the pair of constants, onto next.
DISKREGEN_TARGET_128 DISKREGEN_INLINE __m128i fold16(__m128i acc, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// The register x, followed by len bytes at p (a multiple of 16), to the
// 32-bit running value.
DISKREGEN_TARGET_128 DISKREGEN_INLINE uint32_t finish_fold(__m128i x1, const uint8_t* buf, size_t len) {
    const __m128i* p = reinterpret_cast<const __m128i*>(buf);
    const __m128i k1 = pair128(kFold128);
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

// len >= 64 and a multiple of 16.
DISKREGEN_TARGET_128 uint32_t fold128_range(const uint8_t* buf, size_t len, uint32_t crc) {
    const __m128i* p = reinterpret_cast<const __m128i*>(buf);
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = _mm_loadu_si128(p + 1);
    __m128i x3 = _mm_loadu_si128(p + 2);
    __m128i x4 = _mm_loadu_si128(p + 3);
    p += 4;
    len -= 64;

    const __m128i k4 = pair128(kFold512);
    for (; len >= 64; len -= 64, p += 4) {
        x1 = fold16(x1, k4, _mm_loadu_si128(p));
        x2 = fold16(x2, k4, _mm_loadu_si128(p + 1));
        x3 = fold16(x3, k4, _mm_loadu_si128(p + 2));
        x4 = fold16(x4, k4, _mm_loadu_si128(p + 3));
    }

    const __m128i k1 = pair128(kFold128);
    x1 = fold16(x1, k1, x2);
    x1 = fold16(x1, k1, x3);
    x1 = fold16(x1, k1, x4);
    return finish_fold(x1, reinterpret_cast<const uint8_t*>(p), len);
}

DISKREGEN_TARGET_256 DISKREGEN_INLINE __m256i fold32(__m256i acc, __m256i k, __m256i next) {
    __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x00);
    __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

DISKREGEN_TARGET_256 DISKREGEN_INLINE __m256i pair256(FoldPair k) {
    return _mm256_broadcastsi128_si256(pair128(k));
}

// len >= 128 and a multiple of 16.
DISKREGEN_TARGET_256 uint32_t fold256_range(const uint8_t* buf, size_t len, uint32_t crc) {
    const __m256i* p = reinterpret_cast<const __m256i*>(buf);
    __m256i x1 = _mm256_xor_si256(_mm256_loadu_si256(p), _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0));
    __m256i x2 = _mm256_loadu_si256(p + 1);
    __m256i x3 = _mm256_loadu_si256(p + 2);
    __m256i x4 = _mm256_loadu_si256(p + 3);
    p += 4;
    len -= 128;

    const __m256i k4 = pair256(kFold1024);
    for (; len >= 128; len -= 128, p += 4) {
        x1 = fold32(x1, k4, _mm256_loadu_si256(p));
        x2 = fold32(x2, k4, _mm256_loadu_si256(p + 1));
        x3 = fold32(x3, k4, _mm256_loadu_si256(p + 2));
        x4 = fold32(x4, k4, _mm256_loadu_si256(p + 3));
    }

    const __m256i k1 = pair256(kFold256);
    x1 = fold32(x1, k1, x2);
    x1 = fold32(x1, k1, x3);
    x1 = fold32(x1, k1, x4);
    __m128i x = fold16(_mm256_castsi256_si128(x1), pair128(kFold128), _mm256_extracti128_si256(x1, 1));
    return finish_fold(x, reinterpret_cast<const uint8_t*>(p), len);
}

DISKREGEN_TARGET_512 DISKREGEN_INLINE __m512i fold64(__m512i acc, __m512i k, __m512i next) {
    __m512i lo = _mm512_clmulepi64_epi128(acc, k, 0x00);
    __m512i hi = _mm512_clmulepi64_epi128(acc, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // lo ^ hi ^ next
}

DISKREGEN_TARGET_512 DISKREGEN_INLINE __m512i pair512(FoldPair k) {
    const auto lo = static_cast<long long>(k.lo), hi = static_cast<long long>(k.hi);
    return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

// The 128-bit lane of x.  The masked form with a zero source, as the plain
// one makes some compilers warn of its undefined source.
#define DISKREGEN_LANE512(x, lane) _mm512_mask_extracti32x4_epi32(_mm_setzero_si128(), 0xF, (x), (lane))

// len >= 256 and a multiple of 16.
DISKREGEN_TARGET_512 uint32_t fold512_range(const uint8_t* buf, size_t len, uint32_t crc) {
    const __m512i* p = reinterpret_cast<const __m512i*>(buf);
    __m512i x1 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0,
                                                                            0, 0, 0, 0, 0, 0, 0, 0));
    __m512i x2 = _mm512_loadu_si512(p + 1);
    __m512i x3 = _mm512_loadu_si512(p + 2);
    __m512i x4 = _mm512_loadu_si512(p + 3);
    p += 4;
    len -= 256;

    const __m512i k4 = pair512(kFold2048);
    for (; len >= 256; len -= 256, p += 4) {
        x1 = fold64(x1, k4, _mm512_loadu_si512(p));
        x2 = fold64(x2, k4, _mm512_loadu_si512(p + 1));
        x3 = fold64(x3, k4, _mm512_loadu_si512(p + 2));
        x4 = fold64(x4, k4, _mm512_loadu_si512(p + 3));
    }

    const __m512i k1 = pair512(kFold512);
    x1 = fold64(x1, k1, x2);
    x1 = fold64(x1, k1, x3);
    x1 = fold64(x1, k1, x4);
    const __m128i k128 = pair128(kFold128);
    __m128i x = fold16(DISKREGEN_LANE512(x1, 0), k128, DISKREGEN_LANE512(x1, 1));
    x = fold16(x, k128, DISKREGEN_LANE512(x1, 2));
    x = fold16(x, k128, DISKREGEN_LANE512(x1, 3));
    return finish_fold(x, reinterpret_cast<const uint8_t*>(p), len);
}

// The fastest path this processor and its system allow.  CPUID leaf 1 tells
// of PCLMULQDQ, AVX and whether the system uses XSAVE; XCR0 then tells
// which registers the system saves on a switch (the SSE and AVX state for
// 256 bits, the AVX-512 opmask and upper registers besides for 512); leaf 7
// tells of AVX2, AVX-512F and VPCLMULQDQ.  Three CPUID instructions in all
// (leaf 0 for the highest leaf): in a virtual machine each one is a trap,
// and the compiler's own feature probe asks a dozen.
CrcPath probe_path() {
    const unsigned max_leaf = __get_cpuid_max(0, nullptr);
    if (max_leaf < 1) return CrcPath::tables;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_PCLMUL) == 0) return CrcPath::tables;
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0 || max_leaf < 7) return CrcPath::fold128;
    unsigned xcr0_lo = 0, xcr0_hi = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    constexpr unsigned kSseAvxState = 0x06, kAvx512State = 0xE0;
    if ((xcr0_lo & kSseAvxState) != kSseAvxState) return CrcPath::fold128;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned kAvx2 = 1u << 5, kAvx512f = 1u << 16, kVpclmulqdq = 1u << 10;
    if ((ecx & kVpclmulqdq) == 0 || (ebx & kAvx2) == 0) return CrcPath::fold128;
    if ((ebx & kAvx512f) != 0 && (xcr0_lo & kAvx512State) == kAvx512State) return CrcPath::fold512;
    return CrcPath::fold256;
}

#endif  // DISKREGEN_CRC_FOLDING

CrcPath chosen_path() {
#ifdef DISKREGEN_CRC_FOLDING
    static const CrcPath path = probe_path();
    return path;
#else
    return CrcPath::tables;
#endif
}

// path is present.  Each fold takes the whole 16-byte blocks of a range
// long enough for its first step; shorter ranges fall to the next path.
uint32_t update_on(CrcPath path, const uint8_t* buf, size_t len, uint32_t crc) {
#ifdef DISKREGEN_CRC_FOLDING
    if (path == CrcPath::fold512 && len < 256) path = CrcPath::fold256;
    if (path == CrcPath::fold256 && len < 128) path = CrcPath::fold128;
    if (path == CrcPath::fold128 && len < 64) path = CrcPath::tables;
    const size_t folded = len & ~size_t{15};
    switch (path) {
        case CrcPath::fold512: crc = fold512_range(buf, folded, crc); break;
        case CrcPath::fold256: crc = fold256_range(buf, folded, crc); break;
        case CrcPath::fold128: crc = fold128_range(buf, folded, crc); break;
        case CrcPath::tables: return update_tables(buf, len, crc);
    }
    buf += folded;
    len -= folded;
#else
    (void)path;
#endif
    return update_tables(buf, len, crc);
}

}  // namespace

const char* crc32_path_name(CrcPath path) {
    switch (path) {
        case CrcPath::tables: return "tables";
        case CrcPath::fold128: return "fold128";
        case CrcPath::fold256: return "fold256";
        case CrcPath::fold512: return "fold512";
    }
    return "?";
}

bool crc32_path_present(CrcPath path) { return path <= chosen_path(); }

CrcPath crc32_chosen_path() { return chosen_path(); }

uint32_t crc32_update_path(CrcPath path, const uint8_t* buf, size_t len, uint32_t crc) {
    return update_on(crc32_path_present(path) ? path : chosen_path(), buf, len, crc);
}

uint32_t crc32_update(const uint8_t* buf, size_t len, uint32_t crc) { return update_on(chosen_path(), buf, len, crc); }
