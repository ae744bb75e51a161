#!/usr/bin/env bash
# Configures, builds and runs every test of diskregen.  Installs the Debian
# packages it needs when they are missing (as root, through apt-get), so
# that it passes on a new machine.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
ensure_packages cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev mtools dosfstools util-linux strace \
  fdisk xorriso qemu-utils zip xz-utils jq \
  clang libclang-rt-14-dev locales

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKREGEN_SANITIZE=ON -DDISKREGEN_BENCH=OFF
cmake --build build-asan -j "$jobs"

# The fuzz targets (clang's libFuzzer), a bounded number of inputs each from
# the writer's seed corpus.
bash scripts/fuzz.sh --runs 4000

# The package, the manual pages and the programs as they leave the build.
bash scripts/release-checks.sh build

UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Complete runs on the Linux floppy and USB drivers, in a virtual machine.
bash scripts/vm-test.sh build
