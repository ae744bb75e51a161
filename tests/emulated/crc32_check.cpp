// The CRC-32 paths on an emulated processor with AVX-512 and VPCLMULQDQ:
// freestanding, started by boot.S and entry.S with nothing else on the
// machine, writing its findings to the emulator's port 0xE9.  Every path
// present is held to the tables over the inputs of the unit test (every
// length to 600 at every alignment of a 64-byte load from four running
// values, then long ranges), the tables to a bit-at-a-time computation.
// Lines: "chosen NAME", a line per difference (the first few of each
// path), "path NAME: N inputs, M differ" or "path NAME: not present",
// "done".
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "payload/crc32.h"

// What the compiler may call for copies and fills, there being no C library.
extern "C" {
void* memcpy(void* d, const void* s, size_t n) {
    auto* a = static_cast<uint8_t*>(d);
    auto* b = static_cast<const uint8_t*>(s);
    while (n-- > 0) *a++ = *b++;
    return d;
}
void* memset(void* d, int c, size_t n) {
    auto* a = static_cast<uint8_t*>(d);
    while (n-- > 0) *a++ = static_cast<uint8_t>(c);
    return d;
}
int memcmp(const void* x, const void* y, size_t n) {
    auto* a = static_cast<const uint8_t*>(x);
    auto* b = static_cast<const uint8_t*>(y);
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b) return *a - *b;
    return 0;
}
extern char check_bss_start[], check_bss_end[];
}

namespace {

void put(char c) { __asm__ volatile("outb %0, $0xe9" : : "a"(c)); }
void put(const char* s) {
    while (*s != 0) put(*s++);
}
void put_number(uint64_t v) {
    char digits[24];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0) put(digits[--n]);
}

uint32_t bitwise_crc(const uint8_t* p, size_t n, uint32_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// The bytes lie at 2 MiB, past the check and its stack.
uint8_t* const kBytes = reinterpret_cast<uint8_t*>(0x200000);
constexpr size_t kSize = (size_t{1} << 20) + 200;

struct Tally {
    const char* name;
    uint64_t inputs = 0, differ = 0;
    void check(bool same, const char* what, uint64_t a, uint64_t b, uint64_t c) {
        ++inputs;
        if (same) return;
        if (differ++ < 5) {
            put("  differs: ");
            put(name);
            put(" ");
            put(what);
            put(" ");
            put_number(a);
            put(" ");
            put_number(b);
            put(" ");
            put_number(c);
            put("\n");
        }
    }
};

}  // namespace

extern "C" void crc32_check() {
    for (char* p = check_bss_start; p < check_bss_end; ++p) *p = 0;
    uint32_t x = 0x9E3779B9u;
    for (size_t i = 0; i < kSize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        kBytes[i] = static_cast<uint8_t>(x >> 24);
    }
    put("chosen ");
    put(crc32_path_name(crc32_chosen_path()));
    put("\n");

    Tally reference{"bitwise"};
    for (size_t length = 0; length <= 700; length += 7)
        reference.check(crc32_update_path(CrcPath::tables, kBytes + 3, length, 0x1234u) ==
                            bitwise_crc(kBytes + 3, length, 0x1234u),
                        "offset length start", 3, length, 0x1234u);
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    reference.check(crc32_update(digits, 9, 0) == 0x2DFD2D88u, "123456789", 0, 9, 0);
    put("path bitwise: ");
    put_number(reference.inputs);
    put(" inputs, ");
    put_number(reference.differ);
    put(" differ\n");

    for (CrcPath path : kCrcPaths) {
        if (!crc32_path_present(path)) {
            put("path ");
            put(crc32_path_name(path));
            put(": not present\n");
            continue;
        }
        Tally t{crc32_path_name(path)};
        auto same = [&](size_t offset, size_t length, uint32_t start) {
            const uint32_t want = crc32_update_path(CrcPath::tables, kBytes + offset, length, start);
            const uint32_t got = crc32_update_path(path, kBytes + offset, length, start);
            return got == want && (path != crc32_chosen_path() || crc32_update(kBytes + offset, length, start) == want);
        };
        for (uint32_t start : {0u, 0x1234u, 0xFFFFFFFFu, 0x2DFD2D88u})
            for (size_t offset = 0; offset < 64; ++offset)
                for (size_t length = 0; length <= 600; ++length)
                    t.check(same(offset, length, start), "offset length start", offset, length, start);
        for (size_t length : {size_t{16383}, size_t{16384}, size_t{16385}, size_t{65535}, size_t{1} << 20,
                              (size_t{1} << 20) + 77})
            for (size_t offset : {size_t{0}, size_t{3}, size_t{61}})
                t.check(same(offset, length, 0x5A5A5A5Au), "offset length start", offset, length, 0x5A5A5A5Au);
        put("path ");
        put(crc32_path_name(path));
        put(": ");
        put_number(t.inputs);
        put(" inputs, ");
        put_number(t.differ);
        put(" differ\n");
    }
    put("done\n");
}
