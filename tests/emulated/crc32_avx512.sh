#!/usr/bin/env bash
# The 512-bit CRC-32 fold on an emulated processor that has it: Bochs's
# Tiger Lake model (AVX-512F, VPCLMULQDQ), running tests/emulated's
# freestanding check of every path against the tables, once with the
# AVX-512 state enabled in XCR0 (fold512 must be chosen and agree) and once
# without it (fold256 must be chosen, fold512 not present).  For the
# processors that have AVX-512, which the machine running the tests may
# not: the unit test runs fold512 only where the processor has it.
#
#   tests/emulated/crc32_avx512.sh WORK-DIR
#
# Exit 0 when both runs hold, 1 when one does not, 77 (skipped) when Bochs
# (packages bochs, bochsbios, vgabios) or the x86-64 toolchain is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:?usage: crc32_avx512.sh WORK-DIR}

skip() {
  echo "crc32_avx512: skipped: $1" >&2
  exit 77
}
[ "$(uname -m)" = x86_64 ] || skip "the check is built for x86-64 and this host is $(uname -m)"
for tool in g++ as ld objcopy bochs; do
  command -v $tool >/dev/null || skip "no $tool (for Bochs: apt-get install bochs bochsbios vgabios)"
done
bios=/usr/share/bochs/BIOS-bochs-latest vgabios=/usr/share/vgabios/vgabios.bin
[ -f $bios ] && [ -f $vgabios ] || skip "no $bios or $vgabios (apt-get install bochsbios vgabios)"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
flags=(-O2 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector
  -mno-red-zone -fno-pic -fno-pie -mcmodel=small -fno-asynchronous-unwind-tables -Wall -Wextra
  -I"$repo/include" -I"$repo/src")
g++ "${flags[@]}" -c "$repo/src/payload/crc32.cpp" -o crc32.o
g++ "${flags[@]}" -c "$here/crc32_check.cpp" -o crc32_check.o
as --32 "$here/boot.S" -o boot.o
ld -m elf_i386 -Ttext=0x7c00 --oformat binary -e _start boot.o -o boot.bin

# run NAME XCR0: the disk and the emulator's settings for one run, then
# the run, its port 0xE9 output in NAME.out.
run() {
  local name=$1 xcr0=$2
  g++ -c -DXCR0_STATE=$xcr0 "$here/entry.S" -o $name-entry.o
  ld -nostdlib -static --no-warn-rwx-segments -T "$here/link.ld" $name-entry.o crc32_check.o crc32.o -o $name.elf
  objcopy -O binary $name.elf $name.bin
  (($(stat -c %s $name.bin) <= 256 * 1024)) || { echo "crc32_avx512: the check outgrew the 256 KiB boot.S loads" >&2; exit 1; }
  cat boot.bin $name.bin >$name.img
  truncate -s $((20 * 16 * 63 * 512)) $name.img
  cat >$name.bochsrc <<RC
megs: 64
cpu: model=tigerlake, count=1, ips=200000000, reset_on_triple_fault=0
romimage: file=$bios
vgaromimage: file=$vgabios
ata0-master: type=disk, path=$name.img, mode=flat, cylinders=20, heads=16, spt=63
boot: disk
display_library: rfb, options="timeout=0"
port_e9_hack: enabled=1
log: $name.log
clock: sync=none
speaker: enabled=0
sound: driver=dummy
panic: action=fatal
error: action=report
RC
  # Bochs's debugger starts stopped: go on, and leave when the machine ends.
  printf 'c\nquit\n' >$name.debugger
  timeout 600 bochs -q -f $name.bochsrc -rc $name.debugger </dev/null >$name.bochs 2>&1 || true
  # What the check wrote, without the emulator's own lines.
  grep -a -E '^(chosen|path|  differs|done)' $name.bochs >$name.out || true
}
run avx512 0xE7 &
run no-avx512-state 0x07 &
wait

# The inputs of crc32_check.cpp: lengths 0 to 600 at 64 offsets from 4
# running values, and 6 long lengths at 3 offsets.
inputs=$((4 * 64 * 601 + 6 * 3))
failed=0
expect() {
  local name=$1 pattern=$2
  if ! grep -q -x -E "$pattern" $name.out; then
    echo "crc32_avx512: $name: no line \"$pattern\"" >&2
    failed=1
  fi
}
for name in avx512 no-avx512-state; do
  echo "--- $name"
  cat $name.out
  expect $name done
  expect $name 'path bitwise: [0-9]+ inputs, 0 differ'
  if grep -q differs $name.out; then failed=1; fi
done
expect avx512 'chosen fold512'
for path in tables fold128 fold256 fold512; do expect avx512 "path $path: $inputs inputs, 0 differ"; done
expect no-avx512-state 'chosen fold256'
expect no-avx512-state 'path fold512: not present'
for path in tables fold128 fold256; do expect no-avx512-state "path $path: $inputs inputs, 0 differ"; done
if ((failed)); then
  echo "crc32_avx512: the emulator's own output is in $work/*.bochs" >&2
  exit 1
fi
echo "crc32_avx512: the 512-bit fold agrees with the tables, and is chosen only with the AVX-512 state enabled"
