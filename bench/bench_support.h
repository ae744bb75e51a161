// Inputs shared by the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// n bytes of reproducible noise (a linear congruential sequence).
inline std::vector<uint8_t> bench_noise(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x12345678;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}
