// MD5, SHA-1 and SHA-256 over a buffer held whole, and the common CRC-32.
#include "digests.h"

#include <cstring>

#include "payload/crc32.h"

namespace {

// Turns a buffer held whole into four lower-case hexadecimal digests. The three hash functions
// differ only in their round arithmetic and byte order: padded_blocks feeds each of them the
// padded message in 64-byte blocks, and the block function mixes every block into the running
// state h of its caller. So the blocks must come in order, and h is read out only after
// padded_blocks returns. image_digests runs one pass for the CRC-32 and one for each hash; no
// state outlives a call.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The high half of each byte comes first, so 0x0A gives "0a" and the text always has 2 * n digits.
std::string hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// The padded message of all three: the bytes, 0x80, zeros up to 56 mod
// 64, and the length in bits, little-endian (MD5) or big-endian (SHA).
// Each block of 64 bytes goes to block(), the last one or two from here.
template <typename Block>
void padded_blocks(const uint8_t* data, size_t size, bool big_endian, Block block) {
    // The part that can be hashed in place. With size 130 this is 128: two blocks come straight
    // from data and the 2 bytes left go through tail.
    size_t whole = size / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) block(data + at);
    // Zeroed at the start, so the padding between the 0x80 byte and the length needs no writing of
    // its own.
    uint8_t tail[128] = {};
    size_t left = size - whole;
    memcpy(tail, data + whole, left);
    tail[left] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 bytes behind the data. With 55 bytes left they
    // just fit (55 + 1 + 8 = 64); with 56 a second block is needed.
    size_t tail_size = left < 56 ? 64 : 128;
    // Widened before the multiplication, so the bit count does not wrap at 32 bits where size_t is
    // that narrow.
    const uint64_t bits = uint64_t{size} * 8;
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 8 + i] = static_cast<uint8_t>(big_endian ? bits >> (56 - 8 * i) : bits >> (8 * i));
    for (size_t at = 0; at < tail_size; at += 64) block(tail + at);
}

// Built by shifts from single bytes, so neither the host's byte order nor the alignment of p
// matters.
uint32_t load_be(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t load_le(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::string md5(const uint8_t* data, size_t size) {
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    // Four rotations for each of the four rounds, picked by (i / 16) * 4 + i % 4: step 21 takes
    // entry 5, a rotation by 9.
    static const int shift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    padded_blocks(data, size, false, [&](const uint8_t* b) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) m[i] = load_le(b + 4 * i);
        uint32_t a = h[0], bb = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (bb & c) | (~bb & d);
                g = i;
            } else if (i < 32) {
                f = (d & bb) | (~d & c);
                // Each round reads all 16 words once, in its own order: here step 16 takes word 1,
                // step 17 word 6, step 18 word 11.
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = bb ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (bb | ~d);
                g = (7 * i) % 16;
            }
            // Computed before the registers move on, because it needs the old values of all four.
            const uint32_t next = bb + rotl(a + f + k[i] + m[g], shift[(i / 16) * 4 + i % 4]);
            a = d;
            d = c;
            c = bb;
            bb = next;
        }
        // Adding to the earlier state, rather than replacing it, chains this block to all blocks
        // before it.
        h[0] += a;
        h[1] += bb;
        h[2] += c;
        h[3] += d;
    });
    uint8_t out[16];
    // The low byte of each word goes first: a word 0x67452301 would print as 01234567. The SHA
    // functions below write the high byte first.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (8 * (i % 4)));
    return hex(out, sizeof out);
}

std::string sha1(const uint8_t* data, size_t size) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    padded_blocks(data, size, true, [&](const uint8_t* b) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) w[i] = load_be(b + 4 * i);
        // Every word depends on earlier ones only, back to 16 places, so the schedule must be
        // filled in ascending order.
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], bb = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (bb & c) | (~bb & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = bb ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (bb & c) | (bb & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = bb ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(bb, 30);
            bb = a;
            a = t;
        }
        h[0] += a;
        h[1] += bb;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    });
    uint8_t out[20];
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return hex(out, sizeof out);
}

std::string sha256(const uint8_t* data, size_t size) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    padded_blocks(data, size, true, [&](const uint8_t* b) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_be(b + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t v[8];
        // The rounds work on a copy, since h must keep the state from before the block for the
        // additions at the end.
        memcpy(v, h, sizeof v);
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
            const uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
            const uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
            const uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            // Moves each register one place up; the ranges overlap, hence memmove. The old v[7] is
            // already in t1, and v[4] now holds the old v[3], to which t1 is added. Everything
            // that needs the old registers must be computed above this line.
            memmove(v + 1, v, 7 * sizeof v[0]);
            v[4] += t1;
            v[0] = t1 + s0 + maj;
        }
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    });
    uint8_t out[32];
    for (int i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return hex(out, sizeof out);
}

}  // namespace

ImageDigests image_digests(const uint8_t* data, size_t size) {
    ImageDigests d;
    // The common CRC-32 is the program's own with both inversions.
    const uint32_t crc = ~crc32_update(data, size, 0xFFFFFFFFu);
    // High byte first, so the text reads as the number itself: 0x0000ABCD gives "0000abcd".
    uint8_t be[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                     static_cast<uint8_t>(crc)};
    d.crc32 = hex(be, 4);
    d.md5 = md5(data, size);
    d.sha1 = sha1(data, size);
    d.sha256 = sha256(data, size);
    return d;
}
