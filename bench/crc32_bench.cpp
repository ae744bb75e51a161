// crc32_update against zlib's crc32 and against memcpy of the same bytes,
// on a decode-block-sized and a large buffer, and each path on its own:
// the tables (what processors without carry-less multiplication get) and
// every fold, a path this processor lacks reported as skipped.  zlib
// inverts before and after; that costs nothing measurable, so the loops
// compare directly.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "payload/crc32.h"

namespace {

// A CRC over a buffer of state.range(0) bytes of noise, again and again.
template <typename Crc>
void crc_all(benchmark::State& state, Crc crc) {
    std::vector<uint8_t> buf = bench_noise(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc(buf.data(), buf.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_crc32_update(benchmark::State& state) {
    crc_all(state, [](const uint8_t* p, size_t n) { return crc32_update(p, n, 0); });
}

template <CrcPath path>
void BM_crc32_path(benchmark::State& state) {
    if (!crc32_path_present(path)) {
        state.SkipWithError("this processor lacks the path's instructions");
        return;
    }
    crc_all(state, [](const uint8_t* p, size_t n) { return crc32_update_path(path, p, n, 0); });
}

void BM_zlib_crc32(benchmark::State& state) {
    crc_all(state, [](const uint8_t* p, size_t n) { return crc32(0, p, static_cast<uInt>(n)); });
}

void BM_memcpy(benchmark::State& state) {
    std::vector<uint8_t> src = bench_noise(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_crc32_update)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_crc32_path, CrcPath::tables)->Name("BM_crc32_tables")->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_crc32_path, CrcPath::fold128)->Name("BM_crc32_fold128")->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_crc32_path, CrcPath::fold256)->Name("BM_crc32_fold256")->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK_TEMPLATE(BM_crc32_path, CrcPath::fold512)->Name("BM_crc32_fold512")->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_zlib_crc32)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_memcpy)->Arg(16 << 10)->Arg(1 << 20);
