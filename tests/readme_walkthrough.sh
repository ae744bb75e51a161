#!/usr/bin/env bash
# Runs the README's diskpack walk-through exactly as it stands, in a fresh
# folder whose build/ is the build under test, answering the one
# interactive run as a user would; then the examples of both manual pages
# (docs/man beside the README) with the build's programs on PATH, as an
# installed user runs them; and checks that every command of the README's
# block for real drives exists here (running it needs a floppy drive).
# Usage: readme_walkthrough.sh README BUILD_DIR
set -euo pipefail
readme=$(realpath "$1")
build=$(realpath "$2")
work=$(mktemp -d /tmp/diskregen-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The first sh block after the walk-through's heading.
awk '/^### Walk-through/ { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/walkthrough.sh"
if [ ! -s "$work/walkthrough.sh" ]; then
  echo "readme_walkthrough.sh: no walk-through block in $readme" >&2
  exit 1
fi

ln -s "$build" "$work/build"
cd "$work"
# The words this script looks for are the English ones: every program it
# runs speaks English, whatever the locale (which alone would choose
# Japanese for C or POSIX).
export DISKREGEN_LANG=en
# y (continue), y (copy notice), Enter (insert), y (erase), Enter (PAUSE).
if ! printf 'y\ny\n\ny\n\n' | bash -euo pipefail -x walkthrough.sh >walkthrough.log 2>&1; then
  cat walkthrough.log >&2
  echo "readme_walkthrough.sh: the README's walk-through failed (log above)" >&2
  exit 1
fi
# It cleans up after itself: only what this script put here is left.
left=$(ls -A | grep -v -x -e build -e walkthrough.sh -e walkthrough.log || true)
if [ -n "$left" ]; then
  echo "readme_walkthrough.sh: the walk-through left: $left" >&2
  exit 1
fi
echo "readme_walkthrough.sh: $(grep -c . walkthrough.sh) lines ran"
# Its set has companions, as its text says: file 1 and two .DAT files.
grep -q "diskpack: create: wrote 3 files: out/MKDISK, out/MKDISK1.DAT, out/MKDISK2.DAT" walkthrough.log ||
  { cat walkthrough.log >&2; echo "readme_walkthrough.sh: the walk-through's set is not three files" >&2; exit 1; }

fail() {
  echo "readme_walkthrough.sh: $*" >&2
  exit 1
}

# The preparation of a real diskette: each command must exist as named
# (the packages the README names give them).
awk '/Preparing a target on Linux/ { found = 1; next }
     found && /^ *```sh$/ { inside = 1; next }
     inside && /^ *```$/ { exit }
     inside { print }' "$readme" >"$work/drives.sh"
[ -s "$work/drives.sh" ] || fail "no block for real drives in $readme"
while read -r command _; do
  [ -n "$command" ] || continue
  command -v "$command" >/dev/null || fail "the README's '$command' (block for real drives) is not installed here"
done <"$work/drives.sh"
echo "readme_walkthrough.sh: the commands for real drives exist: $(awk '{ print $1 }' "$work/drives.sh" | tr '\n' ' ')"

# Block N (from 1) of a manual page's EXAMPLES, as the reader sees it.
man_example() {
  awk -v want="$2" '/^\.SH / { examples = ($0 ~ /^\.SH EXAMPLES/) }
       examples && /^\.nf/ { n++; inside = (n == want); next }
       inside && /^\.fi/ { inside = 0 }
       inside && !/^\.R[SE]/ { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print }' "$1"
}
man=$(dirname "$readme")/docs/man
export PATH="$build/bin:$PATH"

# diskpack(1): the commands, then the script file they are given.
mkdir "$work/diskpack-examples"
cd "$work/diskpack-examples"
man_example "$man/diskpack.1" 1 >../diskpack-examples.sh
man_example "$man/diskpack.1" 2 >script.txt
[ -s ../diskpack-examples.sh ] && [ -s script.txt ] || fail "diskpack.1 has not its two example blocks"
if ! bash -euo pipefail -x ../diskpack-examples.sh >../diskpack-examples.log 2>&1; then
  cat ../diskpack-examples.log >&2
  fail "the examples of diskpack.1 failed (log above)"
fi
diskpack create --force --script script.txt disk.img SCRIPT 2>../script.log || fail "diskpack.1's script file: $(cat ../script.log)"
if grep -q warning ../script.log; then fail "diskpack.1's script file gives warnings: $(cat ../script.log)"; fi
echo "readme_walkthrough.sh: diskpack.1's examples ran ($(grep -c . ../diskpack-examples.sh) lines)"

# diskregen(1): the run into an image file, on a set MKDISK; the line for a
# floppy drive needs one (the virtual machine's tests run such drives).
mkdir "$work/diskregen-examples"
cd "$work/diskregen-examples"
mformat -C -f 1440 -i disk.img ::
diskpack create disk.img MKDISK 2>/dev/null
man_example "$man/diskregen.1" 1 >../diskregen-examples.sh
[ -s ../diskregen-examples.sh ] || fail "diskregen.1 has no example block"
if ! printf 'y\ny\n\ny\n' | bash -euo pipefail -x ../diskregen-examples.sh >../diskregen-examples.log 2>&1; then
  cat ../diskregen-examples.log >&2
  fail "the first example of diskregen.1 failed (log above)"
fi
man_example "$man/diskregen.1" 2 | grep -q /dev/fd || fail "diskregen.1's second example is not the one for a floppy drive"
echo "readme_walkthrough.sh: diskregen.1's image-file example ran; its floppy-drive line needs a drive"
