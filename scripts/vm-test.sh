#!/usr/bin/env bash
# Complete runs of diskregen on the real Linux drivers, in a virtual machine:
# the kernel's floppy driver on QEMU's emulated floppy controller, and USB
# mass storage (xhci, usb-storage, sd) for USB floppy drives.
#
#   scripts/vm-test.sh [BUILD-DIR]      (default: build)
#
# VMTEST_ONLY="NAME ..." runs only the cases named; VMTEST_WORK=DIR puts the
# work files in DIR instead; VMTEST_CASE_LIMIT=SECONDS bounds each case
# (300 by default).
#
# BUILD-DIR holds bin/diskregen and bin/diskpack.  The machine runs Debian's
# own 6.1 kernel (downloaded with apt-get, unpacked, not installed) under
# QEMU's software emulation, with an initramfs of busybox, the driver
# modules, the set and its program.  Each case boots once, runs the set's
# program against the drive the case attaches, and prints the program's exit
# status; the target image is then checked from here.  Work files are in
# build-vm/; the kernel is kept there between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$(cd "${1:-build}" && pwd)
work=${VMTEST_WORK:-$repo/build-vm}

. scripts/lib/packages.sh
ensure_packages qemu-system-x86 busybox-static kmod cpio xz-utils mtools dosfstools python3
export MTOOLS_SKIP_CHECK=1

for tool in diskregen diskpack; do
  [ -x "$build/bin/$tool" ] || { echo "vm-test.sh: no $build/bin/$tool: build first" >&2; exit 1; }
done
diskpack=$build/bin/diskpack
mkdir -p "$work"

# --- The kernel: Debian's newest 6.1 package, unpacked --------------------
newest_kernel() {
  apt-cache search --names-only '^linux-image-6\.1\.0-[0-9]+-amd64$' 2>/dev/null |
    awk '{print $1}' | sort -V | tail -n 1
}
package=$(newest_kernel)
if [ -z "$package" ]; then
  apt-get update -qq
  package=$(newest_kernel)
fi
[ -n "$package" ] || { echo "vm-test.sh: apt lists no linux-image-6.1.0-N-amd64" >&2; exit 1; }
release=${package#linux-image-}
kdir=$work/kernel-$release
if [ ! -s "$kdir/vmlinux" ]; then
  rm -rf "$kdir"
  mkdir -p "$kdir/deb"
  (cd "$kdir/deb" && apt-get download -q "$package" 2>/dev/null)
  dpkg -x "$kdir"/deb/*.deb "$kdir/root"
  # The uncompressed kernel boots in 2-3 s against 6 s for vmlinuz: it is
  # the xz stream inside vmlinuz, and QEMU boots its PVH entry directly.
  vmlinuz=$kdir/root/boot/vmlinuz-$release
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -n 1 | cut -d: -f1)
  tail -c +$((offset + 1)) "$vmlinuz" | xz -dc --single-stream >"$kdir/vmlinux.part" 2>/dev/null || true
  [ -s "$kdir/vmlinux.part" ] || { echo "vm-test.sh: cannot unpack $vmlinuz" >&2; exit 1; }
  depmod -b "$kdir/root" "$release"
  mv "$kdir/vmlinux.part" "$kdir/vmlinux"
  rm -rf "$kdir/deb"
fi
kernel=$kdir/vmlinux

# --- The initramfs common to every case ------------------------------------
base=$work/base
rm -rf "$base"
mkdir -p "$base"/{bin,dev,proc,sys,mod,case}
cp /bin/busybox "$base/bin/busybox"
for applet in $("$base/bin/busybox" --list); do
  [ "$applet" = busybox ] || ln -sf busybox "$base/bin/$applet"
done
# The drivers and what modules.dep says they need, in loading order.
: >"$base/mod/order"
for module in floppy xhci_pci usb_storage sd_mod vfat nls_cp437 nls_ascii nls_utf8 nls_iso8859_1; do
  modprobe -d "$kdir/root" -S "$release" --show-depends "$module" 2>/dev/null | awk '$1 == "insmod" {print $2}'
done | awk '!seen[$0]++' | while read -r path; do
  cp "$path" "$base/mod/"
  basename "$path" >>"$base/mod/order"
done
# diskpack, for the cases that verify a diskette; both programs' shared
# libraries, where ldd finds them.
cp "$build/bin/diskpack" "$base/bin/diskpack"
ldd "$build/bin/diskregen" "$build/bin/diskpack" | grep -oE '/[^ ]+' | grep -v ':$' | sort -u | while read -r lib; do
  mkdir -p "$base$(dirname "$lib")"
  cp -L "$lib" "$base$lib"
done
cp tests/vm/init "$base/init"
chmod +x "$base/init"
(cd "$base" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$work/base.cpio"

# --- Fixtures: FAT diskettes full of data, their sets and blank targets ----
# image NAME MFORMAT-ARGS...: a diskette whose data area is filled with a
# file of random bytes, so that every track differs from every other.
images=$work/images
rm -rf "$images"
mkdir -p "$images"
image() {
  local name=$1
  shift
  local img=$images/$name.img
  mformat -C -i "$img" -v VMTEST "$@" ::
  local free
  free=$(mdir -i "$img" :: | sed -n 's/ bytes free//p' | tr -d ' ,')
  head -c $((free - 2048)) /dev/urandom >"$images/$name.bin"
  mcopy -i "$img" "$images/$name.bin" ::DATA.BIN
  mkdir -p "$images/$name-set"
  "$diskpack" create "$img" "$images/$name-set/MKDISK" --split 600k >/dev/null
  "$diskpack" blank "$images/$name-set/MKDISK" "$images/$name-blank.img" >/dev/null
}
image 1440 -f 1440
image 720 -f 720
image 1200 -f 1200
image 1680 -t 80 -h 2 -s 21
image 1722 -t 82 -h 2 -s 21
image 360 -f 360
image 2880 -f 2880

# --- Running a case ----------------------------------------------------------
failures=0
summary=()

# same_image TARGET IMAGE: TARGET equals IMAGE but for the volume ID
# (bytes 39-42), which the target keeps.
same_image() {
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] &&
    cmp -s <(head -c 39 "$1") <(head -c 39 "$2") &&
    cmp -s <(tail -c +44 "$1") <(tail -c +44 "$2")
}

# untouched_past_stop DIR FILE:BEFORE:TRACK-BYTES:HEADS: FILE equals BEFORE
# (both in the case's folder DIR) from the track after the one the stop on
# DIR's console named as the last it may have changed ("track C.H may be
# partly written", else "written up to track C.H"): nothing was written to
# it past the point the stop names.  Prints why not when it was.
untouched_past_stop() {
  local log=$1/console.log file before track_bytes heads track
  IFS=: read -r file before track_bytes heads <<<"$2"
  track=$(grep -aoE 'track [0-9]+\.[0-9]+ may be partly written' "$log" | tail -n 1 | grep -oE '[0-9]+\.[0-9]+' || true)
  [ -n "$track" ] || track=$(grep -aoE 'written up to track [0-9]+\.[0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+\.[0-9]+' || true)
  [ -n "$track" ] || { echo "the stop names no track"; return 1; }
  local past=$(((${track%.*} * heads + ${track#*.} + 1) * track_bytes))
  cmp -s <(tail -c +$((past + 1)) "$1/$file") <(tail -c +$((past + 1)) "$1/$before") ||
    { echo "$file was written past track $track"; return 1; }
}

# Every case ends within this many seconds, or its machine is killed and
# the case fails, named: a read the kernel never returns from (QEMU's
# controller cannot read some layouts at all) must not hold the suite.
case_limit=${VMTEST_CASE_LIMIT:-300}

# run_case NAME SET WANT-EXIT CHECK RUN DEVICES [QEMU_RUN-OPTIONS...] -- QEMU-ARGS...
#   SET       the fixture whose set the guest runs (1440, 1680, ...)
#   WANT-EXIT the program's exit status the case expects; "hang": the run
#             never ends, and the machine is killed at the case's limit once
#             the console has shown the --until TEXT
#   CHECK     "equal": the target ($dir/target.img) must hold the image;
#             "untouched": it must be as it was before the run;
#             "past-stop:FILE:BEFORE:TRACK-BYTES:HEADS": FILE in $dir must
#             equal BEFORE past the track the stop names (untouched_past_stop);
#             "none"
#   RUN       the guest's shell command, run in the set's folder
#   DEVICES   the device nodes to wait for, e.g. /dev/fd0
#   QEMU_RUN-OPTIONS  --swap, --at and --monitor of tests/vm/qemu_run.py, and
#             --until TEXT: the run must show TEXT on its console, and is made
#             again when it does not (four tries in all, each from the same
#             target, and other.img as other-before.img holds it).  For a
#             diskette changed through the monitor while the guest writes:
#             QEMU changes it at once, and a change that falls inside one of
#             the controller's operations is cleared unseen by that
#             operation's seek, which no hand changing a diskette can do.
#             --shows TEXT: the run must show TEXT on its console (one try).
#             --limit SECONDS: this case's own time limit.
run_case() {
  local name=$1 set=$2 want=$3 check=$4 run=$5 devices=$6
  shift 6
  local options=() until= shows= limit=$case_limit
  while [ "$1" != -- ]; do
    case $1 in
      --until) until=$2 ;;
      --shows) shows=$2 ;;
      --limit) limit=$2 ;;
      *) options+=("$1" "$2") ;;
    esac
    shift 2
  done
  shift
  case " ${VMTEST_ONLY:-$name} " in *" $name "*) ;; *) return 0 ;; esac
  local dir=$work/cases/$name
  mkdir -p "$dir/root/case"
  cp "$images/$set-set/"* "$dir/root/case/"
  printf '%s\n' "$run" >"$dir/root/case/run.sh"
  printf '%s\n' $devices >"$dir/root/case/devices"
  (cd "$dir/root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$dir/case.cpio"
  cat "$work/base.cpio" "$dir/case.cpio" >"$dir/initrd"
  cp "$dir/target.img" "$dir/before.img"

  local start status verdict=ok try why
  start=$(date +%s%N)
  for try in 1 2 3 4; do
    status=0
    python3 tests/vm/qemu_run.py --kernel "$kernel" --initrd "$dir/initrd" --log "$dir/console.log" \
      --timeout "$limit" --name "$name" "${options[@]}" -- "$@" || status=$?
    [ -z "$until" ] || [ "$status" -eq 124 ] || grep -aqF -- "$until" "$dir/console.log" && break
    echo "vm: $name: try $try did not show \"$until\"; made again"
    cp "$dir/before.img" "$dir/target.img"
    [ -f "$dir/other-before.img" ] && cp "$dir/other-before.img" "$dir/other.img"
  done
  local tenths=$((($(date +%s%N) - start) / 100000000))
  local seconds=$((tenths / 10)).$((tenths % 10))
  if [ -n "$shows" ] && ! grep -aqF -- "$shows" "$dir/console.log"; then
    verdict="FAILED: \"$shows\" not shown"
  elif [ "$want" = hang ]; then
    [ "$status" -eq 124 ] || verdict="FAILED: exit $status, wanted no end"
  elif [ -n "$until" ] && [ "$status" -ne 124 ] && ! grep -aqF -- "$until" "$dir/console.log"; then
    verdict="FAILED: \"$until\" not shown in 4 tries"
  elif [ "$status" -eq 124 ]; then
    verdict="FAILED: no end within the case's time limit of $limit s"
  elif [ "$status" -ne "$want" ]; then
    verdict="FAILED: exit $status, wanted $want"
  elif [ "$check" = equal ] && ! same_image "$dir/target.img" "$images/$set.img"; then
    verdict="FAILED: the target differs from the image"
  elif [ "$check" = untouched ] && ! cmp -s "$dir/target.img" "$dir/before.img"; then
    verdict="FAILED: the target was changed"
  elif [ "${check%%:*}" = past-stop ] && ! why=$(untouched_past_stop "$dir" "${check#past-stop:}"); then
    verdict="FAILED: $why"
  fi
  summary+=("$(printf '%-28s %6s s  %s' "$name" "$seconds" "$verdict")")
  echo "vm: $name: $verdict ($seconds s)"
  if [ "$verdict" != ok ]; then
    failures=$((failures + 1))
    echo "--- $dir/console.log (last 40 lines)" >&2
    tail -n 40 "$dir/console.log" | LC_ALL=C tr -c '\n\t -~' '?' >&2
  fi
}

# new_target NAME SET: a fresh blank target for case NAME; prints its path.
new_target() {
  mkdir -p "$work/cases/$1"
  rm -rf "$work/cases/$1"/*
  cp "$images/$2-blank.img" "$work/cases/$1/target.img"
  echo "$work/cases/$1/target.img"
}

floppy() { # floppy UNIT FILE [DRIVE-TYPE [DRIVE-OPTIONS]]
  local id=fd$1
  echo "-drive file=$2,if=none,id=$id,format=raw${4:+,$4} -device floppy,unit=$1,drive=$id,drive-type=${3:-auto}"
}

yes_run='yes y | ./MKDISK'
rm -rf "$work/cases"

for set in 1440 720 1680 1722; do
  t=$(new_target "floppy-$set" $set)
  # shellcheck disable=SC2046
  run_case "floppy-$set" $set 0 equal "$yes_run a:" /dev/fd0 -- $(floppy 0 "$t")
done
t=$(new_target floppy-1680-noverify 1680)
run_case floppy-1680-noverify 1680 0 equal "$yes_run a: /n" /dev/fd0 -- $(floppy 0 "$t")
t=$(new_target floppy-1200-drive 1200)
run_case floppy-1200-drive 1200 0 equal "$yes_run a:" /dev/fd0 -- $(floppy 0 "$t" 120)
# A 2.88 MB (ED) diskette in a 2.88 MB drive: 36 sectors a track.
t=$(new_target floppy-2880 2880)
run_case floppy-2880 2880 0 equal "$yes_run a:" /dev/fd0 -- $(floppy 0 "$t" 288)

# Drive B: beside a diskette in A: that must stay as it is.
t=$(new_target floppy-b 1680)
cp "$images/1440-blank.img" "$work/cases/floppy-b/other.img"
run_case floppy-b 1680 0 equal "$yes_run b:" "/dev/fd0 /dev/fd1" -- \
  $(floppy 0 "$work/cases/floppy-b/other.img") $(floppy 1 "$t")
cmp -s "$work/cases/floppy-b/other.img" "$images/1440-blank.img" ||
  { echo "vm: floppy-b: the diskette in A: was changed" >&2; failures=$((failures + 1)); }

# The program's diskette and the target in one drive, with the trace log:
# at every prompt the diskette is changed through the QEMU monitor, between
# a 1.44 MB program diskette and the 1.68 MB target, so that the floppy
# driver must be set to the target's layout again after each change.
t=$(new_target floppy-swap-debug 1680)
cp "$images/1440-blank.img" "$work/cases/floppy-swap-debug/program.img"
run_case floppy-swap-debug 1680 0 equal \
  "DISKREGEN_SOURCE_DRIVE=A ./MKDISK a: /n /debug && grep -q . MKDISK.LOG" /dev/fd0 \
  --swap "fd0:$t:$work/cases/floppy-swap-debug/program.img" -- $(floppy 0 "$work/cases/floppy-swap-debug/program.img")

# The diskette taken out and put in again while the program writes (at
# 20 %, through the QEMU monitor): the write in flight fails, the diskette
# is the same (its volume ID), and the one retry must succeed on a floppy
# driver that has to be given the 21-sector layout again.  Then another
# diskette of the same format put in instead: the retry finds it is not the
# one being created, and it stays as it was.
# The run shows the failed write's reason on its console (standard error).
t=$(new_target floppy-change-back 1680)
run_case floppy-change-back 1680 0 equal "$yes_run a: /n" /dev/fd0 \
  --at 20 --monitor "eject -f fd0" --monitor "change fd0 $t raw" --until "MKDISK: drive A: (/dev/fd0): " \
  -- $(floppy 0 "$t")
t=$(new_target floppy-change-other 1440)
other=$work/cases/floppy-change-other/other.img
mformat -C -i "$other" -f 1440 -N 0DDBA110 ::
cp "$other" "$work/cases/floppy-change-other/other-before.img"
run_case floppy-change-other 1440 1 none \
  "$yes_run a: /n 2>reason; status=\$?; cat reason; grep -q 'not the one being created' reason && exit \$status; exit 99" \
  /dev/fd0 --at 20 --monitor "eject -f fd0" --monitor "change fd0 $other raw" --until "MKDISK: drive A: (/dev/fd0): " \
  -- $(floppy 0 "$t")
cmp -s "$other" "$work/cases/floppy-change-other/other-before.img" ||
  { echo "vm: floppy-change-other: the other diskette was changed" >&2; failures=$((failures + 1)); }

# A layout the drive cannot take (a 1.2 MB diskette in a 1.44 MB drive):
# the wrong-type stop before anything is written, the reason on stderr.
t=$(new_target floppy-layout-refused 1200)
run_case floppy-layout-refused 1200 1 untouched \
  "yes y | ./MKDISK a: 2>reason; status=\$?; cat reason; grep -q 'no such layout' reason && exit \$status; exit 99" \
  /dev/fd0 -- $(floppy 0 "$t" 144)

# A write-protected diskette: the I/O message, nothing written.
t=$(new_target floppy-write-protected 1440)
run_case floppy-write-protected 1440 1 untouched "$yes_run a:" /dev/fd0 -- $(floppy 0 "$t" auto readonly=on)

# Write errors injected by blkdebug: once (the track is written again and
# the run completes), and on every try (the I/O message).
blkdebug_conf() { # blkdebug_conf FILE COUNT: the first COUNT writes fail, or every one (COUNT 0)
  : >"$1"
  local i=0
  while :; do
    printf '[inject-error]\nevent = "write_aio"\niotype = "write"\nerrno = "5"\nonce = "%s"\nimmediately = "off"\n\n' \
      "$([ "$2" -eq 0 ] && echo off || echo on)" >>"$1"
    i=$((i + 1))
    [ "$2" -eq 0 ] || [ $i -ge "$2" ] && break
  done
}
t=$(new_target floppy-write-error-once 1440)
blkdebug_conf "$work/cases/floppy-write-error-once/blkdebug.conf" 4
# The floppy driver tries a request four times itself, so four failed
# writes reach the program as one; the trace log must show its own retry.
run_case floppy-write-error-once 1440 0 equal "$yes_run a: /debug && grep -q retried MKDISK.LOG" /dev/fd0 -- \
  $(floppy 0 "blkdebug:$work/cases/floppy-write-error-once/blkdebug.conf:$t")
t=$(new_target floppy-write-error-always 1440)
blkdebug_conf "$work/cases/floppy-write-error-always/blkdebug.conf" 0
run_case floppy-write-error-always 1440 1 untouched "$yes_run a:" /dev/fd0 -- \
  $(floppy 0 "blkdebug:$work/cases/floppy-write-error-always/blkdebug.conf:$t")

# USB floppy drives: usb-storage with 512-byte blocks, and usb-bot with a
# SCSI disk of 4,096-byte logical blocks (usb-storage ignores a block size
# of its own).
t=$(new_target usb-512 1440)
run_case usb-512 1440 0 equal "export DISKREGEN_DRIVE_A=/dev/sda; $yes_run a:" /dev/sda -- \
  -device qemu-xhci -drive if=none,id=u,file="$t",format=raw -device usb-storage,drive=u
t=$(new_target usb-4096 1440)
run_case usb-4096 1440 0 equal "export DISKREGEN_DRIVE_A=/dev/sda; $yes_run a:" /dev/sda -- \
  -device qemu-xhci -drive if=none,id=u,file="$t",format=raw -device usb-bot,id=bot \
  -device scsi-hd,bus=bot.0,drive=u,logical_block_size=4096,physical_block_size=4096
# A mounted device is refused, not overwritten beneath its file system.
t=$(new_target usb-mounted 1440)
run_case usb-mounted 1440 1 untouched \
  "mkdir -p /mnt && mount -t vfat -o ro /dev/sda /mnt && export DISKREGEN_DRIVE_A=/dev/sda && $yes_run a:" /dev/sda -- \
  -device qemu-xhci -drive if=none,id=u,file="$t",format=raw -device usb-storage,drive=u

# --- A diskette never taken for another, and a stop that tells all -------

# A copy of the target's blank (so carrying its volume ID, as every copy of
# one formatted blank does) put in instead while the program writes: with
# /n at 30 %, and with read-back at 60 %.  The retry after the failed
# write, or the read-back that differs, finds the first track is not the
# one written, and nothing more is written to the copy.
for mode in noverify:30 verify:60; do
  name=floppy-copy-swapped-${mode%%:*}
  t=$(new_target "$name" 1440)
  cp "$t" "$work/cases/$name/other.img"
  cp "$t" "$work/cases/$name/other-before.img"
  flag=; [ "${mode%%:*}" = noverify ] && flag=/n
  run_case "$name" 1440 1 past-stop:other.img:other-before.img:9216:2 \
    "$yes_run a: $flag 2>reason; status=\$?; cat reason; grep -q 'its first track differs' reason && exit \$status; exit 99" \
    /dev/fd0 --at "${mode#*:}" --monitor "eject -f fd0" --monitor "change fd0 $work/cases/$name/other.img raw" \
    --until "not the one being created" -- $(floppy 0 "$t")
done

# Write errors on every try at one sector: in track 0.0 (no track written
# whole), and in track 40.0 (the tracks before it written, the stop naming
# the one that may be partly written).
blkdebug_sector() { # blkdebug_sector FILE SECTOR IOTYPE: every IOTYPE touching SECTOR (of 512 bytes) fails
  printf '[inject-error]\nevent = "%s_aio"\niotype = "%s"\nerrno = "5"\nsector = "%s"\nonce = "off"\nimmediately = "off"\n' \
    "$3" "$3" "$2" >"$1"
}
for at in 0.0:5 40.0:1443; do
  name=floppy-write-error-track-${at%%:*}
  t=$(new_target "$name" 1440)
  cp "$t" "$work/cases/$name/blank.img"
  blkdebug_sector "$work/cases/$name/blkdebug.conf" "${at#*:}" write
  if [ "${at%%:*}" = 0.0 ]; then
    want='no track written whole; track 0.0 may be partly written'
  else
    want='written up to track 39.1, 80 of 160 tracks; track 40.0 may be partly written'
  fi
  run_case "$name" 1440 1 past-stop:target.img:blank.img:9216:2 \
    "$yes_run a: 2>reason; status=\$?; cat reason; grep -q '$want' reason && exit \$status; exit 99" /dev/fd0 -- \
    $(floppy 0 "blkdebug:$work/cases/$name/blkdebug.conf:$t")
done

# A USB drive of 4,096-byte blocks whose track 0.1 cannot be read: the
# write of track 0.0 must first read the sectors of 0.1 in its last block,
# and the stop names that read.
t=$(new_target usb-4096-read-in-write 1440)
blkdebug_sector "$work/cases/usb-4096-read-in-write/blkdebug.conf" 20 read
run_case usb-4096-read-in-write 1440 1 untouched \
  "export DISKREGEN_DRIVE_A=/dev/sda; $yes_run a: 2>reason; status=\$?; cat reason; grep -q 'reading sectors 18-23, which share a 4096-byte block with it: Input/output error' reason && grep -q 'no track written whole' reason && exit \$status; exit 99" \
  /dev/sda -- -device qemu-xhci \
  -drive if=none,id=u,file="blkdebug:$work/cases/usb-4096-read-in-write/blkdebug.conf:$t",format=raw \
  -device usb-bot,id=bot -device scsi-hd,bus=bot.0,drive=u,logical_block_size=4096,physical_block_size=4096

# An empty floppy drive, and a USB drive pulled out while the program
# writes: each named for what it is.
t=$(new_target floppy-empty 1440)
run_case floppy-empty 1440 1 none \
  "$yes_run a: 2>reason; status=\$?; cat reason; grep -q 'drive A: (/dev/fd0): no diskette in the drive' reason && exit \$status; exit 99" \
  /dev/fd0 -- -drive if=none,id=fd0 -device floppy,unit=0,drive=fd0,drive-type=144
t=$(new_target usb-removed 1440)
run_case usb-removed 1440 1 none \
  "export DISKREGEN_DRIVE_A=/dev/sda; $yes_run a: /n 2>reason; status=\$?; cat reason; grep -q 'drive A: (/dev/sda): the drive was removed' reason && exit \$status; exit 99" \
  /dev/sda --at 30 --monitor "device_del stick" -- \
  -device qemu-xhci -drive if=none,id=u,file="$t",format=raw -device usb-storage,drive=u,id=stick

# A read the kernel never returns from (QEMU's controller cannot read a
# 360 KB diskette in a 1.2 MB drive): after 30 s the run says so, and goes
# on waiting until the machine is killed.
t=$(new_target floppy-no-answer 360)
run_case floppy-no-answer 360 hang none "$yes_run a:" /dev/fd0 \
  --shows "MKDISK: drive A: (/dev/fd0): no answer for 30 s" --limit 60 -- $(floppy 0 "$t" 120)

# --- diskpack verify on the real drivers ------------------------------------

# A diskette written by a run, then verified in the same drive: equal, on
# the floppy driver and on USB.  The check's own time is in the console log
# (busybox's time: "real").
t=$(new_target floppy-verify 1440)
run_case floppy-verify 1440 0 equal "$yes_run a: && time diskpack verify MKDISK /dev/fd0" /dev/fd0 -- $(floppy 0 "$t")
t=$(new_target usb-verify 1440)
run_case usb-verify 1440 0 equal \
  "export DISKREGEN_DRIVE_A=/dev/sda; $yes_run a: && time diskpack verify MKDISK /dev/sda" /dev/sda -- \
  -device qemu-xhci -drive if=none,id=u,file="$t",format=raw -device usb-storage,drive=u

# written_target NAME SET: a target that holds the set's image with a volume
# ID of its own, as a run leaves it; prints its path.
written_target() {
  local t
  t=$(new_target "$1" "$2")
  cp "$images/$2.img" "$t"
  printf '\x13\x57\x9b\xdf' | dd of="$t" bs=1 seek=39 conv=notrunc 2>/dev/null
  echo "$t"
}

# A 1.68 MB diskette written before, write-protected, in a drive just
# started: the floppy driver guesses 18 sectors a track, and must be given
# the set's 21 through a descriptor that cannot write.  Nothing is written.
t=$(written_target floppy-verify-1680-protected 1680)
run_case floppy-verify-1680-protected 1680 0 untouched "diskpack verify MKDISK /dev/fd0" /dev/fd0 -- \
  $(floppy 0 "$t" auto readonly=on)

# A read error at one sector of DATA.BIN, in track 40.0 (LBA 1443, 40.0.4),
# on every try: the report names that sector and DATA.BIN, and no other
# sector, so that the rest of its track was checked.  On USB the sector
# cannot be read.  QEMU's floppy controller answers a sector it cannot read
# with zeros and success, so there the sector differs.
verify_error_run() { # verify_error_run DEVICE STATE
  echo "diskpack verify MKDISK $1 > report; status=\$?; cat report; grep -qE '^  $2 +1443 +40\.0\.4 +DATA\.BIN' report && grep -q '2880 of 2880 sectors: 2879 equal' report && exit \$status; exit 99"
}
t=$(written_target floppy-verify-read-error 1440)
blkdebug_sector "$work/cases/floppy-verify-read-error/blkdebug.conf" 1443 read
run_case floppy-verify-read-error 1440 1 untouched "$(verify_error_run /dev/fd0 differs)" /dev/fd0 -- \
  $(floppy 0 "blkdebug:$work/cases/floppy-verify-read-error/blkdebug.conf:$t")
t=$(written_target usb-verify-read-error 1440)
blkdebug_sector "$work/cases/usb-verify-read-error/blkdebug.conf" 1443 read
run_case usb-verify-read-error 1440 1 untouched "$(verify_error_run /dev/sda unreadable)" /dev/sda -- \
  -device qemu-xhci -drive if=none,id=u,file="blkdebug:$work/cases/usb-verify-read-error/blkdebug.conf:$t",format=raw \
  -device usb-storage,drive=u

# A 1.44 MB set against a 720 KB diskette: refused, both named, nothing
# read past the boot sector.
t=$(new_target floppy-verify-refused 720)
run_case floppy-verify-refused 1440 1 untouched \
  "diskpack verify MKDISK /dev/fd0 2>reason; status=\$?; cat reason; grep -q 'a 720 KB diskette (80 x 2 x 9); the set needs 1.44 MB' reason && exit \$status; exit 99" \
  /dev/fd0 -- $(floppy 0 "$t")

echo
echo "VM cases (kernel $release, QEMU under TCG):"
printf '  %s\n' "${summary[@]}"
if [ "$failures" -ne 0 ]; then
  echo "vm-test.sh: $failures case(s) failed" >&2
  exit 1
fi
echo "vm-test.sh: all ${#summary[@]} cases passed"
