#!/usr/bin/env bash
# Measures diskregen and diskpack as whole processes against dd of the same
# image, and runs the benchmarks of the kernels.  Not part of test.sh.
#
#   scripts/bench.sh [ROUNDS]      (default 21, at least 15)
#
# Builds Release in build-bench/, makes three sets from FAT images made by
# mkfs.fat / mformat (1.44 MB in one file and in ten, 1.68 MB in one), and
# runs every command for ROUNDS rounds, each run right after a dd of the
# same image into the same kind of file:
#   dd if=IMAGE of=TARGET bs=9216 conv=fsync,notrunc
# It prints, per set and command, the median time of the command and of its
# dd, the median of the per-round ratios, and the peak resident set of each
# (GNU time).  Other load on the machine moves single rounds, which is why
# the medians are what count.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

. scripts/lib/packages.sh
ensure_packages cmake g++ make libbenchmark-dev zlib1g-dev mtools dosfstools time coreutils

rounds=${1:-21}
if ((rounds < 15)); then
  echo "bench.sh: at least 15 rounds, not $rounds" >&2
  exit 2
fi
jobs=${BENCH_JOBS:-4}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDISKREGEN_TESTS=OFF -DDISKREGEN_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" --target diskregen diskpack crc32_bench kernels_bench >/dev/null
bin=$root/build-bench/bin

work=$(mktemp -d /tmp/diskregen-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1 LC_ALL=C

# What a distribution diskette holds: text, a program, free space.
for i in $(seq 1 4000); do echo "line $i of the release notes, as a set would carry them"; done >README.TXT
head -c 600000 "$bin/diskpack" >PROGRAM.EXE
if (($(stat -c %s PROGRAM.EXE) < 600000)); then head -c 600000 "$(command -v cmake)" >PROGRAM.EXE; fi
mkfs.fat -C -i 12345678 f1440.img 1440 >/dev/null
mformat -C -t 80 -h 2 -s 21 -i f1680.img ::
for img in f1440.img f1680.img; do mcopy -i $img README.TXT PROGRAM.EXE ::; done

# make_set DIR IMAGE FILES: the set of IMAGE as DIR/MKDISK (+ .DAT files).
make_set() {
  local dir=$1 img=$2 files=$3
  mkdir -p "$dir"
  cp "$img" "$dir/source.img"
  (cd "$dir" && "$bin/diskpack" create source.img MKDISK --key 0x1234 --time 1700000000 >/dev/null)
  if ((files > 1)); then
    local payload=$(($(stat -c %s "$dir/MKDISK") - $(stat -c %s "$bin/diskregen")))
    rm -f "$dir"/MKDISK*
    (cd "$dir" && "$bin/diskpack" create source.img MKDISK --key 0x1234 --time 1700000000 \
      --split $(((payload + files - 1) / files)) >/dev/null)
  fi
  (cd "$dir" && "$bin/diskpack" blank MKDISK target.img && cp target.img dd.img)
}
make_set s1440x1 f1440.img 1
make_set s1440x10 f1440.img 10
make_set s1680x1 f1680.img 1
ls s1440x10/MKDISK9.DAT >/dev/null

# The commands measured; each is run in its set's directory.
declare -A cmd
cmd[regen_n]='DISKREGEN_DRIVE_A=target.img ./MKDISK a: /n <../answers >/dev/null'
cmd[regen_verify]='DISKREGEN_DRIVE_A=target.img ./MKDISK a: <../answers >/dev/null'
cmd[create]='"$bin/diskpack" create source.img new/MKDISK --key 0x1234 >/dev/null 2>&1'
cmd[info]='"$bin/diskpack" info MKDISK >/dev/null'
cmd[extract]='"$bin/diskpack" extract MKDISK copy.img 2>/dev/null'
# Run before a command and outside its time: what it must not find.
declare -A prep=([create]='rm -f new/MKDISK*' [extract]='rm -f copy.img')
order=(regen_n regen_verify create info extract)
dd_cmd='dd if=source.img of=dd.img bs=9216 conv=fsync,notrunc status=none'
printf 'y\ny\n\ny\n' >answers
for s in s1440x1 s1440x10 s1680x1; do mkdir -p $s/new; done

# Microseconds that a shell command takes.
elapsed_us() {
  local t0=$EPOCHREALTIME
  eval "$1"
  local t1=$EPOCHREALTIME
  echo $(((${t1/./} - ${t0/./})))
}

# Peak resident set (KiB) of a command, by GNU time.
peak_kib() {
  /usr/bin/time -f %M -o "$work/.rss" sh -c "$1" >/dev/null 2>&1 </dev/null || true
  tail -n 1 "$work/.rss"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }

echo "diskregen bench: $rounds rounds on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
export bin
# Each command in rounds of its own, each round a dd and then the command,
# after a sync: what an earlier command left unwritten is not flushed by a
# later one's fsync.
for s in s1440x1 s1440x10 s1680x1; do
  cd "$work/$s"
  for c in "${order[@]}"; do
    sync
    for ((r = 0; r < rounds; r++)); do
      eval "${prep[$c]:-:}"
      d=$(elapsed_us "$dd_cmd")
      p=$(elapsed_us "${cmd[$c]}")
      echo "$d $p" >>"$work/$s.$c.times"
    done
  done
  cd "$work"
done

printf '\n%-9s %-13s %10s %10s %8s %10s %10s\n' set command "ms" "dd ms" "x dd" "peak KiB" "dd KiB"
for s in s1440x1 s1440x10 s1680x1; do
  cd "$work/$s"
  dd_rss=$(peak_kib "$dd_cmd")
  for c in "${order[@]}"; do
    f=$work/$s.$c.times
    pm=$(awk '{print $2 / 1000}' "$f" | median)
    dm=$(awk '{print $1 / 1000}' "$f" | median)
    ratio=$(awk '{printf "%.4f\n", $2 / $1}' "$f" | median)
    eval "${prep[$c]:-:}"
    rss=$(peak_kib "${cmd[$c]}")
    printf '%-9s %-13s %10.2f %10.2f %8.2f %10s %10s\n' "$s" "$c" "$pm" "$dm" "$ratio" "$rss" "$dd_rss"
  done
  cd "$work"
done

echo
echo "kernels (medians of 5 repetitions):"
"$bin/crc32_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ {sub(/_median/, "", $1); for (i = 2; i <= NF; i++) if ($i ~ /^bytes_per_second=/) {sub(/bytes_per_second=/, "", $i); printf "  %-40s %s\n", $1, $i}}'
"$bin/kernels_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ {sub(/_median/, "", $1); for (i = 2; i <= NF; i++) if ($i ~ /^bytes_per_second=/) {sub(/bytes_per_second=/, "", $i); printf "  %-40s %s\n", $1, $i}}'
