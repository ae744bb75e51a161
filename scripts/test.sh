#!/usr/bin/env bash
# Configures, builds and runs every test of diskregen.  Installs the Debian
# packages it needs when they are missing (as root, through apt-get), so
# that it passes on a new machine.
#
#   scripts/test.sh [LEG...]      every leg when none is named
#
# The legs: plain (the tests in build/), asan (the tests built with
# AddressSanitizer and UBSan in build-asan/), fuzz (each libFuzzer target a
# few thousand inputs), release (the package, the manual pages and the
# programs as they leave the build), vm (complete runs on the Linux floppy
# and USB drivers in a virtual machine), windows (the Windows programs,
# cross-built with mingw-w64 in build-win/, their unit tests and complete
# runs under wine), web (the diskpack page, built with Emscripten, in
# headless Chromium).  release, vm, windows and web use the programs of
# build/, so they build it too.
set -euo pipefail
cd "$(dirname "$0")/.."

all_legs=(plain asan fuzz release vm windows web)
legs=("$@")
[ ${#legs[@]} -gt 0 ] || legs=("${all_legs[@]}")
for leg in "${legs[@]}"; do
  case " ${all_legs[*]} " in
    *" $leg "*) ;;
    *) echo "usage: scripts/test.sh [plain|asan|fuzz|release|vm|windows|web]..." >&2; exit 2 ;;
  esac
done
want() { case " ${legs[*]} " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

. scripts/lib/packages.sh
ensure_packages cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev mtools dosfstools util-linux strace \
  fdisk xorriso qemu-utils zip xz-utils jq locales bash-completion fdutils \
  bochs bochsbios vgabios python3-jsonschema

jobs=$(nproc 2>/dev/null || echo 2)
if want plain || want release || want vm || want windows || want web; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$jobs"
fi

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
if want asan; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKREGEN_SANITIZE=ON -DDISKREGEN_BENCH=OFF
  cmake --build build-asan -j "$jobs"
fi

# The fuzz targets (clang's libFuzzer), a bounded number of inputs each from
# the writer's seed corpus.
if want fuzz; then bash scripts/fuzz.sh --runs 4000; fi

# The package, the manual pages and the programs as they leave the build.
if want release; then bash scripts/release-checks.sh build; fi

if want asan; then
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
if want plain; then ctest --test-dir build --output-on-failure -j "$jobs"; fi

# The Windows programs: cross-built, their unit tests under wine through
# ctest, then complete runs of them from the Linux side (tests/windows/).
# One fresh wine prefix and one wineserver for the whole leg: started once,
# each program starts in about 0.1 s instead of 2-3 s.
if want windows; then
  ensure_packages g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev groff-base unzip python3
  export WINEPREFIX=$PWD/build-win/wine WINEDEBUG=-all
  unset DISPLAY
  # A server left by an earlier run of the leg would hold the old prefix.
  if [ -d "$WINEPREFIX" ]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wineserver -p
  trap '/usr/lib/wine/wineserver -k || true' EXIT
  # wine's own services start with the first program of a session and keep
  # the descriptors they inherit: started here, they hold no test's output
  # open (ctest would wait for it to close).
  /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
  # Test discovery runs the test program under wine, so the prefix comes first.
  cmake -S . -B build-win -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  cmake --build build-win -j "$jobs"
  ctest --test-dir build-win --output-on-failure -j "$jobs"
  bash tests/windows/process_test.sh build build-win
  # The ZIP: the two programs, the README, the licence, the pages as text
  # and the JSON Schemas of diskpack's output, as a Windows user meets them.
  (cd build-win && cpack -G ZIP >/dev/null)
  bash tests/windows/zip_test.sh \
    "build-win/diskregen-$(sed -n 's/^project(diskregen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64.zip" build
fi

# The diskpack page in headless Chromium, fed sets that build/'s diskpack
# makes; its screenshots stay in build-web/test/screenshots/.  Debian's
# selenium is for Debian's python, whatever python3 comes first on PATH.
if want web; then
  ensure_packages chromium chromium-driver python3-selenium fonts-ipafont-gothic
  bash scripts/web.sh build-web/page
  /usr/bin/python3 tests/web/page_test.py --page build-web/page --diskpack build/bin/diskpack --work build-web/test
fi

# Complete runs on the Linux floppy and USB drivers, in a virtual machine.
if want vm; then bash scripts/vm-test.sh build; fi
