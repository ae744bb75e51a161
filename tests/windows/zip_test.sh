#!/usr/bin/env bash
# The Windows ZIP as a Windows user meets it, under wine: what it holds,
# its texts as Notepad reads them, its own diskregen.exe run bare, and the
# README's own commands followed in folders named in Japanese and in
# accented Latin.
#
#   tests/windows/zip_test.sh ZIP LINUX_BUILD
#
# WINEPREFIX must name a prepared prefix (scripts/test.sh windows).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
linux_bin=$(cd "$2" && pwd)/bin
wine=${DISKREGEN_WINE:-$here/wine-run}
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix}"
export WINEDEBUG=-all MTOOLS_SKIP_CHECK=1
unset DISPLAY

work=$(mktemp -d /tmp/diskregen-zip-XXXXXX)
# Where the README has the user unpack the ZIP.
installed="$WINEPREFIX/drive_c/diskregen"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; rm -rf "$installed"' EXIT
cd "$work" || exit 1

. "$here/check.sh"

unzip -q "$zip" -d unpacked || exit 1
top=$(find unpacked -mindepth 1 -maxdepth 1 -type d)

holds_what_it_should() {
  local names
  names=$(cd "$top" && ls | LC_ALL=C sort | tr '\n' ' ')
  [ "$names" = "LICENSE.txt README.txt diskpack-info.schema.json diskpack-salvage.schema.json diskpack-verify.schema.json diskpack.exe diskpack.txt diskregen.exe diskregen.txt " ] ||
    { echo "the ZIP holds: $names"; return 1; }
  # The README's list of the folder's contents, in both languages.
  local name
  for name in $names; do
    [ "$name" = README.txt ] || [ "$(grep -cF "$name" "$top/README.txt")" -ge 2 ] ||
      { echo "README.txt does not name $name in both languages"; return 1; }
  done
}
check "the ZIP holds the two programs, the README, the licence, the two manuals and the three JSON Schemas" \
  holds_what_it_should

texts_as_notepad_reads_them() {
  python3 - "$top" <<'PY'
import os, sys, unicodedata
top = sys.argv[1]
def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
faults = []
for name in sorted(os.listdir(top)):
    if not name.endswith(".txt"):
        continue
    raw = open(os.path.join(top, name), "rb").read()
    bom = raw.startswith(b"\xef\xbb\xbf")
    body = raw[3:] if bom else raw
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError as e:
        faults.append(f"{name}: not UTF-8: {e}")
        continue
    if not text.isascii() and not bom:
        faults.append(f"{name}: not ASCII, and no byte-order mark")
    if not text.endswith("\r\n") or text.replace("\r\n", "").count("\n") or text.replace("\r\n", "").count("\r"):
        faults.append(f"{name}: a line does not end in CR LF")
    lines = text.split("\r\n")
    for n, line in enumerate(lines, 1):
        if columns(line) > 80:
            faults.append(f"{name}:{n}: {columns(line)} columns: {line}")
        if any(ord(c) < 32 and c != "\t" or c == "\x7f" for c in line):
            faults.append(f"{name}:{n}: a control character (an overstrike or escape): {line!r}")
    print(f"{name}: {len(lines)} lines, {'UTF-8 with a BOM' if bom else 'ASCII'}")
# Japanese that a reader can read, where the texts have it.
need = {
    "diskregen.txt": ["処理を続けますか？", "改行キーを押すとウィンドウが閉じます。"],
    "README.txt": ["ディスケットの作り方", "set DISKREGEN_DRIVE_A=", "$env:DISKREGEN_DRIVE_A", "diskpack.exe blank",
                   "format A:", "README.md"],
    "diskpack.txt": ["サンプルディスクを作成します"],
}
for name, parts in need.items():
    text = open(os.path.join(top, name), "rb").read().decode("utf-8-sig")
    for part in parts:
        if part not in text:
            faults.append(f"{name}: no {part!r}")
if faults:
    sys.exit("\n".join(faults))
PY
}
check "every text: CR LF, UTF-8 with a byte-order mark where not ASCII, at most 80 columns, its Japanese kept" \
  texts_as_notepad_reads_them

bare_program() {
  # The first thing a Windows user runs: the ZIP's diskregen.exe alone,
  # from the folder it was unpacked into, says it carries no set.
  local code=0
  (cd "$top" && DISKREGEN_LANG=en "$wine" diskregen.exe a: </dev/null >"$work/bare-en.out" 2>"$work/bare-en.err") ||
    code=$?
  [ $code -eq 1 ] && grep -qx 'diskregen: this program carries no data set; make one with diskpack create' bare-en.out ||
    { echo "exit code $code"; cat bare-en.out bare-en.err; return 1; }
  code=0
  (cd "$top" && DISKREGEN_LANG=ja "$wine" diskregen.exe a: </dev/null >"$work/bare-ja.out" 2>/dev/null) || code=$?
  # このプログラムにはデータ・セットがありません。 in CP932
  [ $code -eq 1 ] && LC_ALL=C grep -q $'^diskregen: \x82\xb1\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xc9\x82\xcd' bare-ja.out ||
    { echo "Japanese: exit code $code"; cat bare-ja.out; return 1; }
  # Either system's diskpack tells the program as built (and exits 1).
  DISKREGEN_LANG=en "$linux_bin/diskpack" info "$top/diskregen.exe" >info-linux.out 2>&1
  (cd "$top" && DISKREGEN_LANG=en "$wine" diskpack.exe info diskregen.exe) >info-windows.out 2>&1
  grep -q 'this program carries no data set' info-linux.out && grep -q 'this program carries no data set' info-windows.out
}
check "the ZIP's diskregen.exe alone says it carries no data set; so does diskpack on either system" bare_program

# The README's own Command Prompt lines, taken from the ZIP's README.txt as
# the user reads them, in a batch file.
readme_commands() {
  python3 - "$top/README.txt" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().decode("utf-8-sig").split("\r\n")
start = lines.index("Command Prompt:") + 1
block = []
for line in lines[start:]:
    if not line.strip():
        break
    block.append(line.strip())
sys.stdout.buffer.write(("\r\n".join(["@echo off"] + block) + "\r\n").encode())
PY
}

readme_walk() {
  # Unpacked where the README has it (C:\diskregen), a set made by the
  # ZIP's diskpack.exe in a folder of that name, then the README's lines.
  local folder=$1
  mkdir -p "$installed" && cp "$top"/* "$installed"/ &&
    mformat -C -f 1440 -v SAMPLE -i "$folder.img" :: && printf 'A text.\r\n' >TEXT.TXT &&
    mcopy -i "$folder.img" TEXT.TXT :: && mkdir -p "$folder" &&
    (cd "$folder" && LC_ALL=C.UTF-8 "$wine" 'C:\diskregen\diskpack.exe' create "..\\$folder.img" MKDISK.EXE >/dev/null) &&
    readme_commands >"$folder/walk.bat" && grep -q 'set DISKREGEN_DRIVE_A=%CD%' "$folder/walk.bat" ||
    { echo "no set or no README lines"; return 1; }
  (cd "$folder" && printf 'y\r\ny\r\n\r\ny\r\n' | env -u DISKREGEN_DRIVE_A LC_ALL=C.UTF-8 DISKREGEN_LANG=en \
    "$wine" cmd /c walk.bat >walk.out 2>walk.err) || { echo "walk.bat failed"; cat "$folder/walk.err"; return 1; }
  same_diskette "$folder.img" "$folder/target.img" || { echo "the target is not the diskette"; cat "$folder/walk.out"; return 1; }
}
check "the README's Command Prompt lines make the diskette image in a folder named $jp" readme_walk "$jp"
check "the README's Command Prompt lines make the diskette image in a folder named $cafe" readme_walk "$cafe"

checks_done "windows ZIP tests"
