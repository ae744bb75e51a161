#!/usr/bin/env bash
# Runs every libFuzzer target of diskregen for SECONDS seconds each, starting
# from a seed corpus that the writer side makes (valid data files, data
# streams, message sections, run-length codes, bytes for the CRC-32 paths).
# What a target finds is kept in build-fuzz/corpus/TARGET across timed runs;
# a fault stops the script with the target's report.
#
#   scripts/fuzz.sh SECONDS     fuzz each target for SECONDS seconds
#   scripts/fuzz.sh --runs N    each target N inputs (the short runs of test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $(basename "$0") SECONDS | --runs N" >&2
  exit 2
}
[ $# -ge 1 ] || usage
if [ "$1" = "--runs" ]; then
  [ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
  limit=(-runs="$2" -seed=1)
  corpus=build-fuzz/corpus-short  # started afresh: the same inputs every time
  rm -rf "$corpus"
else
  [ $# -eq 1 ] && [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ] || usage
  limit=(-max_total_time="$1")
  corpus=build-fuzz/corpus
fi

. scripts/lib/packages.sh
ensure_packages cmake make
ensure_clang_runtime

targets=(fuzz_expand_runs fuzz_data_file fuzz_block_stream fuzz_script fuzz_crc32)
jobs=$(nproc 2>/dev/null || echo 2)
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKREGEN_FUZZ=ON \
  -DDISKREGEN_TESTS=OFF -DDISKREGEN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" fuzz_seeds

rm -rf build-fuzz/seeds
build-fuzz/bin/fuzz_seeds build-fuzz/seeds
for target in "${targets[@]}"; do
  [ -n "$(ls -A "build-fuzz/seeds/$target" 2>/dev/null)" ] || { echo "fuzz.sh: no seeds for $target" >&2; exit 1; }
  mkdir -p "$corpus/$target"
  if ! build-fuzz/bin/$target "${limit[@]}" -max_len=20000 "$corpus/$target" "build-fuzz/seeds/$target" \
      >build-fuzz/$target.log 2>&1; then
    cat build-fuzz/$target.log >&2
    echo "fuzz.sh: $target found a fault" >&2
    exit 1
  fi
  echo "fuzz: $target: $(ls "build-fuzz/seeds/$target" | wc -l) seeds: $(tail -n 1 build-fuzz/$target.log)"
done
