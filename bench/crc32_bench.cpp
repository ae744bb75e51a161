// crc32_update against zlib's crc32 on a decode-block-sized and a large
// buffer.  zlib inverts before and after; that costs nothing measurable, so
// the two loops compare directly.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "payload/crc32.h"

namespace {

std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x12345678;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

void BM_crc32_update(benchmark::State& state) {
    std::vector<uint8_t> buf = sample(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32_update(buf.data(), buf.size(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_zlib_crc32(benchmark::State& state) {
    std::vector<uint8_t> buf = sample(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, buf.data(), static_cast<uInt>(buf.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_crc32_update)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_zlib_crc32)->Arg(16 << 10)->Arg(1 << 20);
