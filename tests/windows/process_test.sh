#!/usr/bin/env bash
# The Windows programs as users run them, under wine, beside the Linux ones:
# complete runs into image files and onto a drive letter, the console's
# bytes in both languages, Ctrl-C at a prompt, a damaged set's stop,
# diskpack.exe's commands, and sets made on one system run on the other.
#
#   tests/windows/process_test.sh LINUX_BUILD WINDOWS_BUILD
#
# WINEPREFIX must name a prepared prefix (scripts/test.sh windows makes one
# and keeps its wineserver running, so that each start takes ~0.1 s).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
linux_bin=$(cd "$1" && pwd)/bin
windows_bin=$(cd "$2" && pwd)/bin
wine=${DISKREGEN_WINE:-$here/wine-run}
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix}"
export WINEDEBUG=-all MTOOLS_SKIP_CHECK=1
unset DISPLAY

# wine's services start with the first program of a session and keep the
# descriptors they inherit: started now, they hold no case's output open.
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || true

work=$(mktemp -d /tmp/diskregen-windows-XXXXXX)
# A user's folder of a Japanese name in the prefix's C:\Users (see "Folders
# of every name").
tanaka=$'\xe7\x94\xb0\xe4\xb8\xad'  # 田中
users_root="$WINEPREFIX/drive_c/users/$tanaka"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; rm -rf "$users_root"; rm -f "$WINEPREFIX/dosdevices/a::"' EXIT
cd "$work" || exit 1

. "$here/check.sh"

# A 1.44 MB FAT diskette with files: text, and noise that compresses badly,
# so that --split 400k gives three files.
mformat -C -f 1440 -v SAMPLE -i disk.img :: || exit 1
head -c 900000 /dev/urandom >NOISE.BIN
printf 'Hello from a diskette.\r\n' >HELLO.TXT
mcopy -i disk.img NOISE.BIN HELLO.TXT :: || exit 1
printf 'PROLOG This makes the sample diskette.\nEPILOG Done.\n' >intro.txt
cp "$windows_bin/diskregen.exe" "$windows_bin/diskpack.exe" .
# Blank targets keep a volume ID of their own; the run must keep it.
blank_target() { "$linux_bin/diskpack" blank --force --format 1440 "$1" >/dev/null 2>&1; }

winrun() { "$wine" "$@"; }
answers=$'y\ny\n\ny\n\n'

# ---- Sets made by diskpack.exe, run by the Windows program -----------------

one_file_run() {
  mkdir -p one && winrun diskpack.exe create --time 1700000000 --key 0x1234 --script intro.txt disk.img 'one\MKDISK.EXE' &&
    blank_target one.img &&
    printf '%s' "$answers" | DISKREGEN_DRIVE_A=one.img winrun 'one\MKDISK.EXE' a: >one.out &&
    same_diskette disk.img one.img
}
check "a one-file set regenerates exactly into an image file" one_file_run

three_file_run() {
  mkdir -p three && winrun diskpack.exe create --split 400k --time 1700000000 --key 0x1234 disk.img 'three\MKDISK.EXE' &&
    [ -f three/MKDISK1.DAT ] && [ -f three/MKDISK2.DAT ] && [ ! -f three/MKDISK3.DAT ] &&
    blank_target three.img &&
    printf '%s' "$answers" | DISKREGEN_DRIVE_A=three.img winrun 'three\MKDISK.EXE' a: >three.out &&
    same_diskette disk.img three.img
}
check "a three-file set regenerates exactly into an image file" three_file_run

# ---- The console, byte for byte as the Linux program's --------------------

# The same set for Linux: same image, script, key and time.
mkdir -p linux && "$linux_bin/diskpack" create --time 1700000000 --key 0x1234 --script intro.txt disk.img linux/MKDISK >/dev/null 2>&1

# console LANGUAGE SYSTEM: the whole dialogue of a complete run on stdout.
console() {
  local target=console-$1-$2.img
  blank_target "$target"
  if [ "$2" = linux ]; then
    if [ "$1" = ja ]; then
      printf '%s' "$answers" | LC_ALL=C DISKREGEN_DRIVE_A=$target linux/MKDISK a:
    else
      printf '%s' "$answers" | LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=$target linux/MKDISK a:
    fi
  else
    # Japanese from the user's interface language (wine takes it from the
    # locale), English from DISKREGEN_LANG.
    if [ "$1" = ja ]; then
      printf '%s' "$answers" | LC_ALL=ja_JP.UTF-8 DISKREGEN_DRIVE_A=$target winrun 'one\MKDISK.EXE' a:
    else
      printf '%s' "$answers" | DISKREGEN_LANG=en DISKREGEN_DRIVE_A=$target winrun 'one\MKDISK.EXE' a:
    fi
  fi
}
same_console() {
  console "$1" linux >"linux-$1.out" 2>"linux-$1.err" && console "$1" windows >"windows-$1.out" 2>"windows-$1.err" &&
    cmp "linux-$1.out" "windows-$1.out" && grep -q . "windows-$1.out"
}
check "Japanese console bytes equal the Linux program's" same_console ja
check "English console bytes equal the Linux program's" same_console en
japanese_by_ui_language() {
  # The title line in Shift-JIS: the UI language, not DISKREGEN_LANG, chose it.
  grep -q $'\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80' windows-ja.out
}
check "the Japanese user interface language gives Japanese" japanese_by_ui_language

# ---- Ctrl-C at a prompt ---------------------------------------------------

ctrl_c_at_prompt() {
  blank_target ctrl.img && cp ctrl.img ctrl-before.img
  rm -f answers.fifo && mkfifo answers.fifo
  # A background job starts with SIGINT ignored; a user's shell gives it.
  DISKREGEN_LANG=en DISKREGEN_DRIVE_A=ctrl.img env --default-signal=INT "$wine" 'one\MKDISK.EXE' a: \
    <answers.fifo >ctrl.out 2>ctrl.err &
  local pid=$!
  exec 7>answers.fifo
  local waited=0
  until grep -q 'Continue?' ctrl.out; do
    sleep 0.1
    waited=$((waited + 1))
    [ $waited -lt 100 ] || { kill -KILL $pid; echo "no prompt"; return 1; }
  done
  # wine turns SIGINT into CTRL_C_EVENT.
  kill -INT $pid
  local code=0
  wait $pid || code=$?
  exec 7>&-
  [ $code -eq 130 ] || { echo "exit code $code"; cat ctrl.err; return 1; }
  grep -qx 'MKDISK: interrupted by SIGINT' ctrl.err || { cat ctrl.err; return 1; }
  cmp ctrl.img ctrl-before.img
}
check "Ctrl-C at a prompt: exit 130 and the stderr line" ctrl_c_at_prompt

# ---- A console window of its own ------------------------------------------------

# A set opened from Explorer runs in a console window made for it alone,
# which closes the moment it ends: it waits for Enter first.  wine makes
# such a console for a program started on a terminal of its own
# (console_window.py types the answers); with cmd /c in front the console
# holds cmd.exe too, as a prompt's does, and nothing waits.
window() { LC_ALL=C.UTF-8 python3 "$here/console_window.py" "$@"; }

own_window_usage() {
  local ja=$'\xe6\x94\xb9\xe8\xa1\x8c\xe3\x82\xad\xe3\x83\xbc\xe3\x82\x92\xe6\x8a\xbc\xe3\x81\x99\xe3\x81\xa8\xe3\x82\xa6\xe3\x82\xa3\xe3\x83\xb3\xe3\x83\x89\xe3\x82\xa6\xe3\x81\x8c\xe9\x96\x89\xe3\x81\x98\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82'  # 改行キーを押すとウィンドウが閉じます。
  DISKREGEN_LANG=ja window --exit 1 --wait "$ja" --send '\r' -- "$wine" diskregen.exe a: >window-ja.out &&
    DISKREGEN_LANG=en window --exit 0 --wait 'Press Enter to close this window.' --send '\r' -- "$wine" diskregen.exe \
      --help >window-en.out &&
    grep -q 'diskpack create' window-ja.out && grep -q 'DISKREGEN_DRIVE_A' window-en.out
}
check "in a window of its own, the bare program's stop and --help wait for Enter, in Japanese and English" own_window_usage

own_window_runs() {
  # A complete run typed at the window, then Ctrl-C at a question: each
  # ends by waiting for Enter.
  blank_target window.img && blank_target window-ctrl.img && cp window-ctrl.img window-ctrl-before.img &&
    DISKREGEN_LANG=en DISKREGEN_DRIVE_A=window.img window --exit 0 --wait 'Continue? (Y/N)' --send 'y\r' \
      --wait 'agree to these terms? (Y/N)' --send 'y\r' --wait 'and press Enter.' --send '\r' \
      --wait 'Continue? (Y/N)' --send 'y\r' --wait 'Done.' --send '' \
      --wait 'Press Enter to close this window.' --send '\r' -- "$wine" 'one\MKDISK.EXE' a: >window-run.out &&
    same_diskette disk.img window.img &&
    DISKREGEN_LANG=en DISKREGEN_DRIVE_A=window-ctrl.img window --exit 130 --wait 'Continue? (Y/N)' --send '\x03' \
      --wait 'Press Enter to close this window.' --send '\r' -- "$wine" 'one\MKDISK.EXE' a: >window-ctrl.out &&
    grep -q 'MKDISK: interrupted by SIGINT' window-ctrl.out && cmp window-ctrl.img window-ctrl-before.img
}
check "in a window of its own, a complete run and Ctrl-C at a question wait for Enter last" own_window_runs

shared_console() {
  # A console that a shell holds too, or input from a pipe: nothing waits,
  # and a redirected run's bytes are the Linux program's.
  DISKREGEN_LANG=en window --exit 1 -- "$wine" cmd /c diskregen.exe >shared.out ||
    { echo "the program in a shell's console did not exit 1 without waiting"; return 1; }
  ! grep -q 'close this window' shared.out || { echo "the program in a shell's console waited for Enter"; return 1; }
  # Both programs, run bare, stop with 1: they carry no data set.
  local code=0
  DISKREGEN_LANG=en "$linux_bin/diskregen" a: </dev/null >bare-linux.out 2>/dev/null || code=$?
  [ $code -eq 1 ] || { echo "the Linux program exited $code, not 1"; return 1; }
  code=0
  DISKREGEN_LANG=en winrun diskregen.exe a: </dev/null >bare-windows.out 2>/dev/null || code=$?
  [ $code -eq 1 ] || { echo "the Windows program exited $code, not 1"; return 1; }
  cmp bare-linux.out bare-windows.out && grep -q 'carries no data set' bare-windows.out
}
check "a console a shell holds, or redirected input, waits for nothing; the bytes are the Linux program's" shared_console

# ---- An image file in use ---------------------------------------------------

target_in_use() {
  blank_target busy.img && cp busy.img busy-before.img
  # wine keeps a Windows lock as a POSIX lock on the file too, so a lock held
  # here stands for another program's: the run must refuse the file.
  python3 - "$wine" <<'PY'
import fcntl, os, subprocess, sys
fd = os.open("busy.img", os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX)
env = dict(os.environ, DISKREGEN_DRIVE_A="busy.img", DISKREGEN_LANG="en")
run = subprocess.run([sys.argv[1], "one\\MKDISK.EXE", "a:"], input=b"y\ny\n\ny\n\n", env=env, capture_output=True)
err = run.stderr.decode(errors="replace")
# The words of the Linux program's own refusal.
if run.returncode != 1 or "MKDISK: drive A: (busy.img): in use by another process\n" not in err:
    sys.exit(f"exit code {run.returncode}: {err}")
PY
  [ $? -eq 0 ] && cmp busy.img busy-before.img
}
check "an image file that another program holds is refused, nothing written" target_in_use

# ---- Reasons in the words of both systems -----------------------------------------

same_reasons() {
  # A closed pipe and a full disk under standard output: the program's stop
  # says so in the Linux program's words; diskpack.exe ends quietly with
  # 141, the status a POSIX shell shows for the Linux diskpack's SIGPIPE.
  blank_target reasons.img &&
    python3 - "$wine" "$linux_bin/diskregen" <<'PY'
import os, subprocess, sys
wine = sys.argv[1]
env = dict(os.environ, DISKREGEN_DRIVE_A="reasons.img", DISKREGEN_LANG="en")
def closed(argv, cwd=None):
    r, w = os.pipe()
    os.close(r)
    run = subprocess.run(argv, stdout=w, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
    os.close(w)
    return run.returncode, run.stderr.decode(errors="replace")
def full(argv):
    with open("/dev/full", "wb") as f:
        run = subprocess.run(argv, stdout=f, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
    return run.returncode, run.stderr.decode(errors="replace")
for how in (closed, full):
    linux, windows = how(["linux/MKDISK", "a:"]), how([wine, "one\\MKDISK.EXE", "a:"])
    if linux != windows or linux[0] != 1:
        sys.exit(f"{how.__name__}: Linux {linux!r}, Windows {windows!r}")
for args in (["info", "one\\MKDISK.EXE"], ["extract", "one\\MKDISK.EXE", "-"], ["--help"]):
    got = closed([wine, "diskpack.exe"] + args)
    if got != (141, ""):
        sys.exit(f"diskpack.exe {' '.join(args)} into a closed pipe: {got!r}")
got = full([wine, "diskpack.exe", "info", "one\\MKDISK.EXE"])
if got != (1, "diskpack: info: standard output: No space left on device\n"):
    sys.exit(f"diskpack.exe info onto a full disk: {got!r}")
PY
}
check "a closed pipe and a full disk read as on Linux; diskpack.exe ends quietly at a closed pipe" same_reasons

# ---- A damaged set stops -------------------------------------------------------

damaged_set() {
  mkdir -p damaged && cp three/* damaged/ &&
    printf '\xff' | dd of=damaged/MKDISK1.DAT bs=1 seek=200 conv=notrunc 2>/dev/null &&
    blank_target damaged.img && cp damaged.img damaged-before.img &&
    local code=0 &&
    { printf '%s' "$answers" | DISKREGEN_LANG=en DISKREGEN_DRIVE_A=damaged.img winrun 'damaged\MKDISK.EXE' a: \
        >damaged.out 2>&1 || code=$?; } &&
    [ $code -eq 1 ] && grep -q 'MKDISK: a CRC error occurred' damaged.out
}
check "a damaged set stops with the CRC message and exit code 1" damaged_set

# ---- The machine's own drive A: -------------------------------------------------

drive_letter() {
  blank_target letter.img
  # wine's drive mapping: \\.\A: is the image file; it takes a volume lock and
  # whole tracks, and answers the geometry ioctl with error 50.
  ln -sf "$work/letter.img" "$WINEPREFIX/dosdevices/a::"
  printf '%s' "$answers" | env -u DISKREGEN_DRIVE_A DISKREGEN_LANG=en "$wine" 'one\MKDISK.EXE' a: >letter.out 2>&1 ||
    { cat letter.out; return 1; }
  rm -f "$WINEPREFIX/dosdevices/a::"
  same_diskette disk.img letter.img
}
check 'drive A: is the machine'"'"'s \\.\A: (a wine drive mapping)' drive_letter

other_drive_letter() {
  # DISKREGEN_DRIVE_A=E: names the drive E: (\\.\E:), as the help says.
  blank_target letter-e.img
  ln -sf "$work/letter-e.img" "$WINEPREFIX/dosdevices/e::"
  printf '%s' "$answers" | DISKREGEN_DRIVE_A=e: DISKREGEN_LANG=en "$wine" 'one\MKDISK.EXE' a: >letter-e.out 2>&1 ||
    { cat letter-e.out; rm -f "$WINEPREFIX/dosdevices/e::"; return 1; }
  rm -f "$WINEPREFIX/dosdevices/e::"
  same_diskette disk.img letter-e.img
}
check 'DISKREGEN_DRIVE_A=e: is the drive E: (\\.\E:, a wine drive mapping)' other_drive_letter

windows_help() {
  # --help tells Windows' drives and ends, in both languages; nothing of
  # Linux's devices or signals.
  DISKREGEN_LANG=en winrun diskregen.exe --help >help-en.out &&
    grep -qF '              machine'"'"'s own drives \\.\A: and \\.\B:)' help-en.out &&
    grep -qF 'letter such as E:, or a device such as \\.\E:; unset: the' help-en.out &&
    grep -qx '   130        ended by Ctrl-C or Ctrl-Break' help-en.out &&
    grep -qx '   129        ended by closing the console window' help-en.out &&
    ! grep -q -e /dev/fd -e SIGINT -e 'block device' help-en.out &&
    DISKREGEN_LANG=ja winrun diskregen.exe --help >help-ja.out &&
    grep -qF '\\.\A:'$'\x81\x41''\\.\B:' help-ja.out && grep -q '^   130        Ctrl-C' help-ja.out && ! grep -q /dev/fd help-ja.out
}
check "diskregen.exe --help names \\\\.\\A:, drive letters, Ctrl-C, Ctrl-Break and the closed window" windows_help

b_without_a_drive() {
  # b: on a machine without a drive B: is drive A:: the stop names B:.
  local code=0
  printf '%s' "$answers" | env -u DISKREGEN_DRIVE_A -u DISKREGEN_DRIVE_B DISKREGEN_LANG=en "$wine" 'one\MKDISK.EXE' b: \
    >b.out 2>b.err || code=$?
  [ $code -eq 1 ] &&
    grep -qF 'MKDISK: drive B: is drive A: here, there being no drive B: (set DISKREGEN_DRIVE_B to give it one): drive A: (\\.\A:): No such file or directory' b.err ||
    { echo "exit code $code"; cat b.err; return 1; }
}
check "b: with no drive B: names drive B: and DISKREGEN_DRIVE_B" b_without_a_drive

# ---- diskpack.exe ---------------------------------------------------------------

diskpack_round_trips() {
  winrun diskpack.exe info 'one\MKDISK.EXE' >info.out &&
    grep -q '^files: *1$' info.out && grep -q 'PROLOG This makes the sample diskette.' info.out &&
    winrun diskpack.exe extract 'three\MKDISK.EXE' extracted.img && cmp disk.img extracted.img &&
    winrun diskpack.exe blank 'one\MKDISK.EXE' blank-win.img &&
    "$linux_bin/diskpack" blank linux/MKDISK blank-linux.img >/dev/null 2>&1 &&
    same_diskette blank-linux.img blank-win.img &&
    ! winrun diskpack.exe blank 'one\MKDISK.EXE' blank-win.img 2>/dev/null &&
    winrun diskpack.exe info --json 'three\MKDISK.EXE' | grep -q '"files"'
}
check "diskpack.exe create, info, extract and blank" diskpack_round_trips

replaced_with_force() {
  # --force over files that exist: a three-file set made again in its own
  # folder, and a blank image over an image; nothing left beside them.
  winrun diskpack.exe create --force --split 400k --time 1700000000 --key 0x1234 disk.img 'three\MKDISK.EXE' \
    2>/dev/null && [ "$(ls three | tr '\n' ' ')" = "MKDISK.EXE MKDISK1.DAT MKDISK2.DAT " ] &&
    winrun diskpack.exe blank --force --format 720 blank-win.img 2>/dev/null &&
    [ "$(stat -c %s blank-win.img)" = 737280 ] && [ -z "$(ls | grep -e '\.old-' -e '\.tmp-')" ]
}
check "diskpack.exe --force replaces a set and an image" replaced_with_force

leftover_companion() {
  # A folder with a name in Japanese, named with a backslash: the companion
  # file left there from an earlier set is found and refused, and --force
  # removes it.  wine reads the command line as UTF-8 in a UTF-8 locale.
  local folder=$'\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88'  # セット
  mkdir -p "$folder" && printf 'old' >"$folder/MKDISK1.DAT" &&
    ! LC_ALL=C.UTF-8 "$wine" diskpack.exe create disk.img "$folder\\MKDISK.EXE" 2>left.err &&
    grep -q 'MKDISK1.DAT' left.err && [ ! -e "$folder/MKDISK.EXE" ] &&
    LC_ALL=C.UTF-8 "$wine" diskpack.exe create --force disk.img "$folder\\MKDISK.EXE" 2>/dev/null &&
    [ ! -e "$folder/MKDISK1.DAT" ] && [ -f "$folder/MKDISK.EXE" ]
}
check "diskpack.exe finds and removes a companion file left in a set's folder of a Japanese name" leftover_companion

# ---- Folders of every name -------------------------------------------------------

# Where a Japanese user's sets land: folders named in Japanese, in accented
# Latin, and one under C:\Users\田中, on another drive than the working
# directory (Z:).  wine takes the command line and the environment from the
# Unix side in the locale's character set: UTF-8 here, as a Windows user's
# are in UTF-16.
users_unix="$users_root/Downloads/$jp"
users_win="C:\\users\\$tanaka\\Downloads\\$jp"
wine_utf8() { LC_ALL=C.UTF-8 "$wine" "$@"; }
zwork="Z:${work//\//\\}"  # the working directory as Windows names it

folder_sets() {
  # diskpack.exe makes a three-file set in each folder, by a relative path
  # with backslashes, one with forward slashes and an absolute one on C:,
  # and reads each back: info, extract.
  rm -rf "$users_root" && mkdir -p "$jp" "$cafe" "$users_unix" &&
    wine_utf8 diskpack.exe create --split 400k --time 1700000000 --key 0x1234 disk.img "$jp\\MKDISK.EXE" >/dev/null &&
    wine_utf8 diskpack.exe create --split 400k --time 1700000000 --key 0x1234 disk.img "$cafe/MKDISK.EXE" >/dev/null &&
    wine_utf8 diskpack.exe create --split 400k --time 1700000000 --key 0x1234 disk.img "$users_win\\MKDISK.EXE" \
      >/dev/null &&
    cmp "$jp/MKDISK2.DAT" three/MKDISK2.DAT && cmp "$cafe/MKDISK2.DAT" three/MKDISK2.DAT &&
    cmp "$users_unix/MKDISK2.DAT" three/MKDISK2.DAT &&
    wine_utf8 diskpack.exe info "$cafe\\MKDISK.EXE" | grep -q '^files: *3$' &&
    wine_utf8 diskpack.exe extract --force "$users_win\\MKDISK.EXE" "$jp\\extracted.img" &&
    cmp disk.img "$jp/extracted.img" &&
    wine_utf8 diskpack.exe blank --force "$jp\\MKDISK.EXE" "$users_win\\blank.img" &&
    same_diskette blank-linux.img "$users_unix/blank.img"
}
check "diskpack.exe makes and reads sets in folders named in Japanese, in accented Latin and under C:\\Users\\$tanaka" \
  folder_sets

windows_verify() {
  # diskpack.exe verify: a diskette that holds the set (another volume ID)
  # through the drive letter A: and as \\.\A: (a wine drive mapping, read
  # through the drive code of the program's run); an image of a sector
  # changed, in a folder of a Japanese name, names that sector and its
  # file; a 720 KB diskette is refused, both formats named.
  cp disk.img letter.img && printf '\x01\x02\x03\x04' | dd of=letter.img bs=1 seek=39 conv=notrunc 2>/dev/null &&
    cp letter.img letter-before.img &&
    ln -sf "$work/letter.img" "$WINEPREFIX/dosdevices/a::" || return 1
  winrun diskpack.exe verify 'one\MKDISK.EXE' a: >verify-a.out 2>&1 &&
    winrun diskpack.exe verify --json 'one\MKDISK.EXE' '\\.\A:' >verify-a.json 2>&1
  local status=$?
  rm -f "$WINEPREFIX/dosdevices/a::"
  [ $status -eq 0 ] || { cat verify-a.out verify-a.json; return 1; }
  grep -q '^verdict:  equal: all 2880 sectors' verify-a.out && grep -q '"result": "equal"' verify-a.json &&
    cmp letter.img letter-before.img || { cat verify-a.out verify-a.json; return 1; }
  # LBA 40 is in NOISE.BIN, the first file.
  cp disk.img "$jp/changed.img" && printf 'X' | dd of="$jp/changed.img" bs=1 seek=$((40 * 512 + 9)) conv=notrunc 2>/dev/null &&
    { wine_utf8 diskpack.exe verify "$jp\MKDISK.EXE" "$jp\changed.img" >verify-jp.out 2>&1; [ $? -eq 1 ]; } &&
    grep -qE '^  differs +40 +1\.0\.5 +NOISE\.BIN' verify-jp.out &&
    grep -q '^verdict:  differs: 1 of 2880 sectors differs; 1 file hit' verify-jp.out || { cat verify-jp.out; return 1; }
  "$linux_bin/diskpack" blank --force --format 720 t720.img >/dev/null 2>&1 &&
    { winrun diskpack.exe verify 'one\MKDISK.EXE' t720.img >verify-720.out 2>&1; [ $? -eq 1 ]; } &&
    grep -q '^diskpack: verify: t720.img: a 720 KB diskette (80 × 2 × 9); the set needs 1.44 MB' verify-720.out ||
    { cat verify-720.out; return 1; }
}
check "diskpack.exe verify through A: and \\\\.\\A:, of an image in a folder of a Japanese name, and refusing a 720 KB one" \
  windows_verify

# folder_run NAME TARGET_UNIX DRIVE_A COMMAND...: a complete run started by
# COMMAND, the target named by DRIVE_A as Windows takes it, with /debug;
# the target equals the image and the trace log lies beside the set.
folder_run() {
  local name=$1 target=$2 drive_a=$3 log=$4
  shift 4
  blank_target "$target" &&
    printf '%s' "$answers" | DISKREGEN_LANG=en DISKREGEN_DRIVE_A=$drive_a LC_ALL=C.UTF-8 "$wine" "$@" \
      >"$name.out" 2>"$name.err" || { echo "exit code $?"; cat "$name.err"; return 1; }
  same_diskette "$work/disk.img" "$target" && grep -q '^\*\*\* options: a: /debug' "$log" &&
    grep -q 'The diskette has been created' "$name.out"
}
# The forms a user starts a set by: a relative path, an absolute one, .\,
# forward slashes, \\?\, cmd /c with the name alone (no .EXE), a target in
# the same folder given relatively and absolutely.
folder_forms() {
  folder_run jp-relative "$jp/t.img" "$jp\\t.img" "$jp/MKDISK.LOG" "$jp\\MKDISK.EXE" a: /debug &&
    folder_run jp-absolute "$jp/t.img" "$zwork\\$jp\\t.img" "$jp/MKDISK.LOG" "$zwork\\$jp\\MKDISK.EXE" a: /debug &&
    folder_run cafe-dot "$cafe/t.img" ".\\$cafe\\t.img" "$cafe/MKDISK.LOG" ".\\$cafe\\MKDISK.EXE" a: /debug &&
    folder_run cafe-slashes "$cafe/t.img" "$cafe/t.img" "$cafe/MKDISK.LOG" "./$cafe/MKDISK.EXE" a: /debug &&
    folder_run cafe-long "$cafe/t.img" "\\\\?\\$zwork\\$cafe\\t.img" "$cafe/MKDISK.LOG" \
      "\\\\?\\$zwork\\$cafe\\MKDISK.EXE" a: /debug &&
    folder_run jp-cmd "$jp/t.img" "$jp\\t.img" "$jp/MKDISK.LOG" cmd /c "$jp\\MKDISK a: /debug"
}
check "complete runs from folders named in Japanese and accented Latin, started in every form" folder_forms

folder_other_drive() {
  # The set and its companions on C:, the working directory on Z:, the
  # target under C:\Users\田中 too; then the target on Z: named absolutely
  # from a working directory on C:.
  folder_run users-c "$users_unix/t.img" "$users_win\\t.img" "$users_unix/MKDISK.LOG" \
    "$users_win\\MKDISK.EXE" a: /debug &&
    (cd "$users_unix" && folder_run users-z "$work/$jp/t.img" "$zwork\\$jp\\t.img" "$users_unix/MKDISK.LOG" \
      cmd /c "MKDISK.EXE a: /debug")
}
check "a set under C:\\Users\\$tanaka with its companions, run from another drive" folder_other_drive

# ---- Japanese names and texts -----------------------------------------------------

# A set named テスト (6 characters as DOS counts them) in a folder named 日本,
# its PROLOG in Japanese; wine reads the command line as UTF-8 in a UTF-8
# locale.  ディスク (8, no digit at its end) is refused, as the program would.
printf 'PROLOG これはテストです\n' >ja.txt
japanese_set() {
  mkdir -p 日本 &&
    LC_ALL=C.UTF-8 "$wine" diskpack.exe create --split 400k --time 1700000000 --key 0x1234 --script ja.txt \
      disk.img '日本\テスト.EXE' 2>/dev/null &&
    [ -f 日本/テスト1.DAT ] && [ -f 日本/テスト2.DAT ] && [ ! -f 日本/テスト3.DAT ] &&
    { ! LC_ALL=C.UTF-8 "$wine" diskpack.exe create disk.img 'ディスク.EXE' 2>refused.err || return 1; } &&
    grep -q '"ディスク" has 8 characters (a Japanese character counts two) and does not end in a digit' refused.err &&
    blank_target ja.img &&
    printf '%s' "$answers" | LC_ALL=C.UTF-8 DISKREGEN_DRIVE_A=ja.img "$wine" diskpack.exe run '日本\テスト.EXE' a: >ja-run.out &&
    same_diskette disk.img ja.img &&
    grep -q $'\x82\xb1\x82\xea\x82\xcd' ja-run.out &&  # これは: the program's dialogue, in CP932
    # Redirected, one stream in one encoding: the path and the PROLOG in UTF-8.
    LC_ALL=C.UTF-8 "$wine" diskpack.exe info '日本\テスト.EXE' >ja-info.out &&
    grep -q '^set: *日本\\テスト.EXE$' ja-info.out && grep -q '^ *2  日本\\テスト1.DAT ' ja-info.out &&
    grep -q '^  PROLOG これはテストです$' ja-info.out &&
    python3 -c 'import sys; open(sys.argv[1], "rb").read().decode("utf-8")' ja-info.out
}
check "a set named テスト in a folder 日本: made, regenerated, listed in Japanese, UTF-8 throughout; ディスク refused" japanese_set

# on_console COMMAND: what a console window shows of COMMAND (a shell
# command line) under wine, as text: it runs on a pseudo-terminal
# (script(1)), which wine makes its console, and the screen updates of
# wine's console are taken out.
on_console() {
  LC_ALL=C.UTF-8 script -qc "$1" /dev/null </dev/null | sed 's/\x1b\[K\x1b\[[0-9]*C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r'
}
console_window() {
  # diskpack.exe: the script's CP932 and a file name in UTF-8, on standard
  # output and on standard error; the program's name in its usage lines.
  on_console "'$wine' diskpack.exe info '日本\\テスト.EXE'" >console-info.out
  grep -q '  PROLOG これはテストです' console-info.out || { cat console-info.out; return 1; }
  on_console "'$wine' diskpack.exe blank --force --format 1440 ト.img" >console-blank.out
  grep -q 'wrote ト.img (1.44 MB' console-blank.out || { cat console-blank.out; return 1; }
  on_console "'$wine' diskpack.exe info ないセット.EXE" >console-error.out
  grep -q 'diskpack: info: ないセット.EXE: ' console-error.out || { cat console-error.out; return 1; }
  # A run of the program: that console is its alone, so it ends by
  # waiting for Enter (console_window.py types it).
  local closing='改行キーを押すとウィンドウが閉じます'
  window --exit 1 --wait "$closing" --send '\r' -- \
    env DISKREGEN_LANG=ja "$wine" diskpack.exe run '日本\テスト.EXE' >console-usage.out
  grep -q '   テスト  target' console-usage.out || { cat console-usage.out; return 1; }
  # diskregen.exe: its Japanese title.
  window --exit 1 --wait "$closing" --send '\r' -- env DISKREGEN_LANG=ja "$wine" diskregen.exe >console-title.out
  grep -q '(ディスケット/モジュール再生プログラム　バージョン ' console-title.out || { cat console-title.out; return 1; }
}
check "a console window shows diskpack.exe's and diskregen.exe's Japanese, whatever its code page" console_window

# ---- Sets across systems ----------------------------------------------------------

# payload STUB FILE: file 1's payload without the two CRCs that cover the
# program too (the header's first four bytes, the trailer's last four).
payload() {
  local from=$(($(stat -c %s "$1") + 5)) size
  size=$(stat -c %s "$2")
  tail -c +$from "$2" | head -c $((size - from + 1 - 4))
}
same_set_either_diskpack() {
  # A Windows set made by the Linux diskpack is the Windows diskpack's, byte
  # for byte; a Linux and a Windows set differ only in file 1's program and
  # the CRCs over it.
  mkdir -p bylinux linux3 &&
    "$linux_bin/diskpack" create --stub diskregen.exe --time 1700000000 --key 0x1234 --script intro.txt \
      disk.img bylinux/MKDISK.EXE >/dev/null 2>&1 &&
    cmp one/MKDISK.EXE bylinux/MKDISK.EXE &&
    cmp <(payload "$linux_bin/diskregen" linux/MKDISK) <(payload diskregen.exe one/MKDISK.EXE) &&
    "$linux_bin/diskpack" create --split 400k --time 1700000000 --key 0x1234 disk.img linux3/MKDISK >/dev/null 2>&1 &&
    cmp linux3/MKDISK1.DAT three/MKDISK1.DAT && cmp linux3/MKDISK2.DAT three/MKDISK2.DAT &&
    cmp <(payload "$linux_bin/diskregen" linux3/MKDISK) <(payload diskregen.exe three/MKDISK.EXE)
}
check "either diskpack makes the same Windows set; the payloads of both systems' sets agree" same_set_either_diskpack

linux_set_on_windows() {
  blank_target cross1.img &&
    printf '%s' "$answers" | DISKREGEN_DRIVE_A=cross1.img winrun 'bylinux\MKDISK.EXE' a: >/dev/null &&
    same_diskette disk.img cross1.img &&
    winrun diskpack.exe info linux/MKDISK >/dev/null
}
check "a set made on Linux runs on Windows; diskpack.exe reads a Linux set" linux_set_on_windows

windows_set_on_linux() {
  mkdir -p bywindows &&
    winrun diskpack.exe create --stub "Z:${linux_bin//\//\\}\\diskregen" --time 1700000000 \
      --key 0x1234 --script intro.txt disk.img 'bywindows\MKDISK' >/dev/null &&
    cmp linux/MKDISK bywindows/MKDISK &&
    chmod +x bywindows/MKDISK &&  # Windows keeps no execute bit
    blank_target cross2.img &&
    printf '%s' "$answers" | DISKREGEN_DRIVE_A=cross2.img bywindows/MKDISK a: >/dev/null &&
    same_diskette disk.img cross2.img &&
    "$linux_bin/diskpack" info 'three/MKDISK.EXE' >/dev/null
}
check "a set made on Windows runs on Linux; the Linux diskpack reads a Windows set" windows_set_on_linux

checks_done "windows process tests"
