#!/usr/bin/env bash
# The whole story of diskregen in one command, on diskette image files:
# build, make a sample 1.44 MB diskette with a few files on it, pack it into
# a set of three files with a short Japanese introduction and closing text,
# make a blank target image, regenerate the diskette into it, and show that
# the files on it equal the originals.
#
# At a terminal you answer the program's questions yourself (Y, Y, Enter,
# Y); when standard input is not a terminal the script answers for you.
# Everything it makes stays in demo-out/ in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# --- What the demo needs ----------------------------------------------------
. scripts/lib/packages.sh
ensure_packages cmake g++ make mtools
export MTOOLS_SKIP_CHECK=1

step() { printf '\n=== %s\n' "$*"; }

step "Building"
jobs=$(nproc 2>/dev/null || echo 2)
# A build of its own without tests and benchmarks, so that the demo needs
# nothing but a compiler; scripts/test.sh builds everything in build/.
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISKREGEN_TESTS=OFF -DDISKREGEN_BENCH=OFF >/dev/null
cmake --build build-demo -j "$jobs" --target diskregen diskpack >/dev/null
diskpack=$repo/build-demo/bin/diskpack

out=$repo/demo-out
rm -rf "$out"
mkdir -p "$out/files" "$out/set" "$out/check"

step "A sample 1.44 MB diskette with a few files (mformat, mcopy)"
cp README.md "$out/files/README.TXT"
cp docs/man/diskregen.1 "$out/files/DISKREGN.1"
cp docs/man/diskpack.1 "$out/files/DISKPACK.1"
# Data that does not compress, so that the set needs more than one file.
head -c 400000 /dev/urandom > "$out/files/DATA.BIN"
mformat -C -f 1440 -v DEMO -i "$out/sample.img" ::
mcopy -i "$out/sample.img" "$out"/files/* ::
mdir -i "$out/sample.img" ::

step "Packing it: diskpack create, three files with a Japanese script"
cat > "$out/script.txt" <<'TEXT'
PROLOG デモ用のディスケットを作成します。
PROLOG 1.44MBのフォーマット済みディスケットを用意してください。
EPILOG ディスケットの作成が終わりました。
EPILOG ご利用ありがとうございました。
TEXT
"$diskpack" create "$out/sample.img" "$out/set/MKDISK" --split 200k --script "$out/script.txt"
ls -l "$out/set"

step "What the set holds: diskpack info"
"$diskpack" info "$out/set/MKDISK"

step "A blank target of the same format: diskpack blank"
"$diskpack" blank "$out/set/MKDISK" "$out/target.img"

step "Regenerating the diskette into it: MKDISK a: with DISKREGEN_DRIVE_A"
status=0
if [ -t 0 ]; then
  echo "(answer Y, Y, Enter and Y)"
  DISKREGEN_DRIVE_A="$out/target.img" "$out/set/MKDISK" a: || status=$?
else
  # Continue? Y; copy notice: Y; insert the diskette: Enter; erase all: Y.
  printf 'y\ny\n\ny\n' | DISKREGEN_DRIVE_A="$out/target.img" "$out/set/MKDISK" a: || status=$?
fi
echo
if [ "$status" -ne 0 ]; then
  echo "demo.sh: the program stopped with exit code $status" >&2
  exit 1
fi

step "The regenerated diskette (mdir) and its files against the originals"
mdir -i "$out/target.img" ::
for f in "$out"/files/*; do
  name=$(basename "$f")
  mcopy -n -i "$out/target.img" "::$name" "$out/check/$name"
  cmp "$f" "$out/check/$name"
  echo "  $name: equal"
done
if cmp -s <(head -c 39 "$out/sample.img") <(head -c 39 "$out/target.img") &&
   cmp -s <(tail -c +44 "$out/sample.img") <(tail -c +44 "$out/target.img"); then
  echo "  the whole image equals the sample, but for the volume ID the target kept"
fi

step "Done"
echo "Everything the demo made is in $out"
