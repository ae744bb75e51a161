#!/usr/bin/env bash
# Configures, builds and runs every test of diskregen.  Installs the Debian
# packages it needs when they are missing (as root, through apt-get), so
# that it passes on a new machine.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
ensure_packages cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev mtools dosfstools util-linux

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
