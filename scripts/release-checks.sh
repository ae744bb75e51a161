#!/usr/bin/env bash
# What leaves the build, checked as a distribution and a set's user would:
# the manual pages pass mandoc's lint, the Debian package passes lintian,
# the package, both programs and the pages show one version, and two builds
# of the same sources in different folders give the same programs and sets.
# Usage: scripts/release-checks.sh [BUILD_DIR]  (default build; configured
# and built by scripts/test.sh).  Installs lintian, mandoc and dpkg-dev
# when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

. scripts/lib/packages.sh
ensure_packages lintian mandoc dpkg-dev gzip tar

fail() {
  echo "release-checks.sh: $*" >&2
  exit 1
}

# Manual pages: any finding of mandoc's lint, at any level, fails.
for page in "$build"/docs/man/*.1; do
  findings=$(mandoc -T lint -W all "$page" 2>&1) || true
  [ -z "$findings" ] || fail "mandoc finds faults in $page:"$'\n'"$findings"
done
echo "mandoc: manual pages clean"

# The Debian package, made afresh and checked by lintian: any error or
# warning fails (overrides, when a rule does not fit, live in the package).
rm -f "$build"/diskregen_*.deb
if ! (cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1; then
  cat "$build/cpack.log" >&2
  fail "cpack could not make the package"
fi
deb=$(ls "$build"/diskregen_*.deb)
if ! lintian --fail-on error,warning "$deb" >"$build/lintian.log" 2>&1; then
  cat "$build/lintian.log" >&2
  fail "lintian rejects $deb"
fi
echo "lintian: $(basename "$deb") clean"

# One version: the package's, each program's --version and the pages' titles.
version=$(dpkg-deb -f "$deb" Version)
for program in diskregen diskpack; do
  shown=$("$build/bin/$program" --version </dev/null | head -n 1) || true
  [ "$shown" = "$program $version" ] || fail "$program --version says '$shown', not '$program $version'"
done
for page in "$build"/docs/man/*.1; do
  grep -q "^\.TH .* \"diskregen $version\" " "$page" || fail "$page: the title line does not name version $version"
done
echo "version: $version everywhere"

# Two builds of these sources, in folders of different names and depths,
# with the default build type: the programs, and sets made with the same
# inputs by each build's diskpack, must be the same bytes.
copy_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
  else
    tar --exclude='./build*' --exclude=./demo-out -cf - . | tar -xf - -C "$1"
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
for tree in "$work/a/src" "$work/second/copy/diskregen"; do
  mkdir -p "$tree"
  copy_sources "$tree"
  cmake -S "$tree" -B "$tree/build" -DDISKREGEN_TESTS=OFF -DDISKREGEN_BENCH=OFF >/dev/null
  cmake --build "$tree/build" -j "$jobs" --target diskregen diskpack >/dev/null
done
a="$work/a/src/build/bin"
b="$work/second/copy/diskregen/build/bin"
for program in diskregen diskpack; do
  cmp "$a/$program" "$b/$program" || fail "two builds in different folders give different ${program} programs"
done
"$a/diskpack" blank --format 720 "$work/source.img" >/dev/null 2>&1
for bin in "$a" "$b"; do
  mkdir "$bin/set"
  "$bin/diskpack" create "$work/source.img" "$bin/set/MKDISK" --key 7 --time 1700000000 2>/dev/null
done
cmp "$a/set/MKDISK" "$b/set/MKDISK" || fail "two builds in different folders make different sets"
echo "reproducible: diskregen, diskpack and a set are the same from two folders"
