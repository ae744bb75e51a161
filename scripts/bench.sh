#!/usr/bin/env bash
# Measures diskregen and diskpack as whole processes against dd of the same
# image and against the floor program, and runs the benchmarks of the
# kernels.  Not part of test.sh.
#
#   scripts/bench.sh [ROUNDS]      (default 21, at least 15)
#
# Builds Release in build-bench/ and makes four sets from FAT images made by
# mkfs.fat / mformat: 1.44 MB in one file, in three and in ten, 1.68 MB in
# one.  Each set is made twice: on tmpfs (/dev/shm, or a tmpfs mounted on
# build-bench/tmpfs when /dev/shm is none and we are root) and on the file
# system of build-bench/.
#
# The regeneration, in ONE interleaved run: every round runs each of these
# once, in an order that turns by one each round, so that the machine's
# drift hits all of them alike (IMAGE is the set's image from `diskpack
# extract`, made before; each command writes its own copy of the blank
# target):
#   dd          dd if=IMAGE of=T bs=9216 conv=fsync
#   dd-notrunc  dd if=IMAGE of=T bs=9216 conv=fsync,notrunc   (the same work)
#   dd+cmp      dd-notrunc, then cmp IMAGE T
#   floor       bench/regen_floor: the set read once, both CRC-32s of each
#               file checked, 160 tracks written, one sync
#   floor-rb    the same, then the 160 tracks read back and compared
#   regen       MKDISK a: /n          (the tracks not read back)
#   read-back   MKDISK a:             (every track read back)
# It prints, per file system and set, the per-round ratios regen/dd,
# regen/dd-notrunc, regen/floor, read-back/dd+cmp and read-back/floor-rb as
# median [lower quartile - upper quartile], then the median time of each
# command and the peak resident set (GNU time) of the set's programs.
#
# Then diskpack's commands, on the build-bench/ file system, each in rounds
# of its own, every run right after a dd-notrunc of the same image: the
# median times, the median of the per-round ratios and the peak resident
# set.  Last, the kernels (Google Benchmark): the CRC-32 on each of its
# paths, the decoder's loops.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

. scripts/lib/packages.sh
ensure_packages cmake g++ make libbenchmark-dev zlib1g-dev mtools dosfstools time coreutils diffutils util-linux

rounds=${1:-21}
if ((rounds < 15)); then
  echo "bench.sh: at least 15 rounds, not $rounds" >&2
  exit 2
fi
jobs=${BENCH_JOBS:-4}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDISKREGEN_TESTS=OFF -DDISKREGEN_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" --target diskregen diskpack regen_floor crc32_bench kernels_bench >/dev/null
bin=$root/build-bench/bin

# --- Where the sets lie -------------------------------------------------------
tmpfs_dir=
mounted=
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  tmpfs_dir=$(mktemp -d /dev/shm/diskregen-bench-XXXXXX)
elif [ "$(id -u)" = 0 ]; then
  mkdir -p build-bench/tmpfs
  mount -t tmpfs -o size=64m diskregen-bench build-bench/tmpfs
  mounted=$root/build-bench/tmpfs
  tmpfs_dir=$mounted
else
  echo "bench.sh: no tmpfs at /dev/shm and not root to mount one: the build folder's file system only" >&2
fi
rm -rf build-bench/work
mkdir -p build-bench/work
disk_dir=$root/build-bench/work
cleanup() {
  rm -rf "$disk_dir"
  if [ -n "$mounted" ]; then umount "$mounted" || true; elif [ -n "$tmpfs_dir" ]; then rm -rf "$tmpfs_dir"; fi
}
trap cleanup EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C

fs_dirs=()
fs_names=()
if [ -n "$tmpfs_dir" ]; then
  fs_dirs+=("$tmpfs_dir")
  fs_names+=(tmpfs)
fi
fs_dirs+=("$disk_dir")
fs_names+=("build-bench:$(findmnt -n -o FSTYPE -T "$disk_dir" 2>/dev/null || stat -f -c %T "$disk_dir")")

# --- The sets -----------------------------------------------------------------
# What a distribution diskette holds: text, a program, free space.
src=$disk_dir/src
mkdir -p "$src"
for i in $(seq 1 4000); do echo "line $i of the release notes, as a set would carry them"; done >"$src/README.TXT"
head -c 600000 "$bin/diskpack" >"$src/PROGRAM.EXE"
if (($(stat -c %s "$src/PROGRAM.EXE") < 600000)); then head -c 600000 "$(command -v cmake)" >"$src/PROGRAM.EXE"; fi
mkfs.fat -C -i 12345678 "$src/f1440.img" 1440 >/dev/null
mformat -C -t 80 -h 2 -s 21 -i "$src/f1680.img" ::
for img in f1440.img f1680.img; do mcopy -i "$src/$img" "$src/README.TXT" "$src/PROGRAM.EXE" ::; done
printf 'y\ny\n\ny\n' >"$src/answers"

# The files of the set in DIR, in their order.
set_files() { (cd "$1" && ls | grep -E '^MKDISK([0-9]\.DAT)?$' | tr '\n' ' '); }

# make_set DIR IMAGE FILES: the set of IMAGE as DIR/MKDISK (+ .DAT files),
# its image as diskpack extracts it, and a blank target for each command.
make_set() {
  local dir=$1 img=$2 files=$3
  mkdir -p "$dir/new"
  cp "$img" "$dir/source.img"
  (cd "$dir" && "$bin/diskpack" create source.img MKDISK --key 0x1234 --time 1700000000 >/dev/null)
  if ((files > 1)); then
    local payload=$(($(stat -c %s "$dir/MKDISK") - $(stat -c %s "$bin/diskregen")))
    rm -f "$dir"/MKDISK*
    (cd "$dir" && "$bin/diskpack" create source.img MKDISK --key 0x1234 --time 1700000000 \
      --split $(((payload + files - 1) / files)) >/dev/null)
  fi
  (cd "$dir" && "$bin/diskpack" blank MKDISK target.img && cp target.img dd.img && cp target.img floor.img &&
    "$bin/diskpack" extract MKDISK image.img 2>/dev/null && cp "$src/answers" answers)
  cmp -s "$dir/image.img" "$dir/source.img" || { echo "bench.sh: $dir: the extracted image is not the source" >&2; exit 1; }
  local n
  n=$(set_files "$dir" | wc -w)
  ((n == files)) || { echo "bench.sh: $dir: $n files, not $files" >&2; exit 1; }
}
sets=(s1440x1 s1440x3 s1440x10 s1680x1)
for d in "${fs_dirs[@]}"; do
  make_set "$d/s1440x1" "$src/f1440.img" 1
  make_set "$d/s1440x3" "$src/f1440.img" 3
  make_set "$d/s1440x10" "$src/f1440.img" 10
  make_set "$d/s1680x1" "$src/f1680.img" 1
done

# Microseconds that a shell command takes.
elapsed_us() {
  local t0=$EPOCHREALTIME
  eval "$1"
  local t1=$EPOCHREALTIME
  echo $(((${t1/./} - ${t0/./})))
}

# Peak resident set (KiB) of a command, by GNU time.
peak_kib() {
  /usr/bin/time -f %M -o "$disk_dir/.rss" sh -c "$1" >/dev/null 2>&1 </dev/null || true
  tail -n 1 "$disk_dir/.rss"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }

# "median [q1-q3]" of the numbers on standard input (quartiles by linear
# interpolation between the sorted values).
spread() {
  sort -g | awk '
    function q(p,  h, i) { h = 1 + (NR - 1) * p; i = int(h); return v[i] + (h - i) * (v[i + 1] - v[i]) }
    {v[NR] = $1}
    END {v[NR + 1] = v[NR]; printf "%.2f [%.2f-%.2f]", q(0.5), q(0.25), q(0.75)}'
}

echo "diskregen bench: $rounds rounds on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
export bin

# --- The regeneration, interleaved --------------------------------------------
declare -A rcmd
rcmd[dd]='dd if=image.img of=dd.img bs=9216 conv=fsync status=none'
rcmd[dd-notrunc]='dd if=image.img of=dd.img bs=9216 conv=fsync,notrunc status=none'
rcmd[dd+cmp]='dd if=image.img of=dd.img bs=9216 conv=fsync,notrunc status=none && cmp -s image.img dd.img'
rcmd[floor]='"$bin/regen_floor" floor.img image.img $files'
rcmd[floor-rb]='"$bin/regen_floor" --read-back floor.img image.img $files'
rcmd[regen]='DISKREGEN_DRIVE_A=target.img ./MKDISK a: /n <answers >/dev/null'
rcmd[read-back]='DISKREGEN_DRIVE_A=target.img ./MKDISK a: <answers >/dev/null'
rorder=(dd dd-notrunc dd+cmp floor floor-rb regen read-back)

# Every command once, checked, before the timing.
for d in "${fs_dirs[@]}"; do
  for s in "${sets[@]}"; do
    cd "$d/$s"
    files=$(set_files .)
    for c in "${rorder[@]}"; do
      eval "${rcmd[$c]}" || { echo "bench.sh: $d/$s: $c failed" >&2; exit 1; }
    done
    # The program gives the diskette a volume ID of its own (4 bytes at 39).
    for t in dd.img floor.img target.img; do
      if [ $t = target.img ]; then same='cmp -s -n 39 image.img $t && cmp -s -i 43 image.img $t'; else same='cmp -s image.img $t'; fi
      eval "$same" || { echo "bench.sh: $d/$s: $t is not the image" >&2; exit 1; }
    done
  done
done

for ((r = 0; r < rounds; r++)); do
  for i in "${!fs_dirs[@]}"; do
    for s in "${sets[@]}"; do
      cd "${fs_dirs[$i]}/$s"
      files=$(set_files .)
      sync
      line=
      declare -A took=()
      for ((k = 0; k < ${#rorder[@]}; k++)); do
        c=${rorder[$(((k + r) % ${#rorder[@]}))]}
        took[$c]=$(elapsed_us "${rcmd[$c]}")
      done
      for c in "${rorder[@]}"; do line+="${took[$c]} "; done
      echo "$line" >>"$disk_dir/${fs_names[$i]%%:*}.$s.regen"
    done
  done
done

printf '\nregeneration: %s interleaved rounds; per-round ratios, median [quartiles]\n' "$rounds"
printf '%-18s %-9s %-18s %-18s %-18s %-18s %-18s\n' "file system" set regen/dd regen/dd-notrunc regen/floor \
  read-back/dd+cmp read-back/floor-rb
for i in "${!fs_dirs[@]}"; do
  for s in "${sets[@]}"; do
    f=$disk_dir/${fs_names[$i]%%:*}.$s.regen
    # Columns: dd dd-notrunc dd+cmp floor floor-rb regen read-back
    printf '%-18s %-9s %-18s %-18s %-18s %-18s %-18s\n' "${fs_names[$i]}" "$s" \
      "$(awk '{print $6 / $1}' "$f" | spread)" "$(awk '{print $6 / $2}' "$f" | spread)" \
      "$(awk '{print $6 / $4}' "$f" | spread)" "$(awk '{print $7 / $3}' "$f" | spread)" \
      "$(awk '{print $7 / $5}' "$f" | spread)"
  done
done

printf '\nregeneration: median ms of each command; peak KiB of regen, read-back, floor-rb\n'
printf '%-18s %-9s' "file system" set
for c in "${rorder[@]}"; do printf ' %10s' "$c"; done
printf ' %8s %9s %8s\n' "regen KiB" "rb KiB" "floor KiB"
for i in "${!fs_dirs[@]}"; do
  for s in "${sets[@]}"; do
    f=$disk_dir/${fs_names[$i]%%:*}.$s.regen
    printf '%-18s %-9s' "${fs_names[$i]}" "$s"
    for k in "${!rorder[@]}"; do printf ' %10.2f' "$(awk -v k=$((k + 1)) '{print $k / 1000}' "$f" | median)"; done
    cd "${fs_dirs[$i]}/$s"
    files=$(set_files .)
    printf ' %9s %9s %9s\n' "$(peak_kib "${rcmd[regen]}")" "$(peak_kib "${rcmd[read-back]}")" \
      "$(peak_kib "files='$files'; ${rcmd[floor-rb]}")"
  done
done

# --- diskpack's commands ------------------------------------------------------
declare -A cmd
cmd[create]='"$bin/diskpack" create source.img new/MKDISK --key 0x1234 >/dev/null 2>&1'
cmd[info]='"$bin/diskpack" info MKDISK >/dev/null'
cmd[extract]='"$bin/diskpack" extract MKDISK copy.img 2>/dev/null'
# Run before a command and outside its time: what it must not find.
declare -A prep=([create]='rm -f new/MKDISK*' [extract]='rm -f copy.img')
order=(create info extract)
dd_cmd=${rcmd[dd-notrunc]}

# Each command in rounds of its own, each round a dd and then the command,
# after a sync: what an earlier command left unwritten is not flushed by a
# later one's fsync.
for s in "${sets[@]}"; do
  cd "$disk_dir/$s"
  for c in "${order[@]}"; do
    sync
    for ((r = 0; r < rounds; r++)); do
      eval "${prep[$c]:-:}"
      d=$(elapsed_us "$dd_cmd")
      p=$(elapsed_us "${cmd[$c]}")
      echo "$d $p" >>"$disk_dir/$s.$c.times"
    done
  done
done

printf '\ndiskpack on %s: %s rounds of each command, each after a dd-notrunc\n' "${fs_names[-1]}" "$rounds"
printf '%-9s %-13s %10s %10s %8s %10s %10s\n' set command "ms" "dd ms" "x dd" "peak KiB" "dd KiB"
for s in "${sets[@]}"; do
  cd "$disk_dir/$s"
  dd_rss=$(peak_kib "$dd_cmd")
  for c in "${order[@]}"; do
    f=$disk_dir/$s.$c.times
    pm=$(awk '{print $2 / 1000}' "$f" | median)
    dm=$(awk '{print $1 / 1000}' "$f" | median)
    ratio=$(awk '{printf "%.4f\n", $2 / $1}' "$f" | median)
    eval "${prep[$c]:-:}"
    rss=$(peak_kib "${cmd[$c]}")
    printf '%-9s %-13s %10.2f %10.2f %8.2f %10s %10s\n' "$s" "$c" "$pm" "$dm" "$ratio" "$rss" "$dd_rss"
  done
done

# --- The kernels -------------------------------------------------------------
echo
echo "kernels (medians of 5 repetitions, G = 2^30 bytes; a CRC-32 path this processor lacks is named as such):"
cd "$root"
kernel_rates() {
  awk '/ERROR OCCURRED/ {sub(/\/[0-9]+$/, "", $1); if (!seen[$1]++) printf "  %-40s not on this processor\n", $1}
       /_median/ {sub(/_median/, "", $1); for (i = 2; i <= NF; i++) if ($i ~ /^bytes_per_second=/) {sub(/bytes_per_second=/, "", $i); printf "  %-40s %s\n", $1, $i}}'
}
"$bin/crc32_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | kernel_rates
"$bin/kernels_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | kernel_rates
