#!/usr/bin/env bash
# Configures, builds and runs every test of diskregen.  Installs the Debian
# packages it needs when they are missing (as root, through apt-get), so
# that it passes on a new machine.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev mtools dosfstools util-linux)
missing=()
for pkg in "${needed[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "test.sh: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "test.sh: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
