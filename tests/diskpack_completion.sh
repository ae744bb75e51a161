#!/usr/bin/env bash
# diskpack's bash completion as a user gets it: installed by the build into
# a prefix, found there by bash-completion's own loader, and completing
# commands, options, format names and files.
# Usage: diskpack_completion.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C  # one sort order
build=$(realpath "$1")
work=$(mktemp -d /tmp/diskpack-completion-XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "diskpack_completion.sh: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed="$work/prefix/share/bash-completion/completions/diskpack"
[ -f "$installed" ] || { echo "diskpack_completion.sh: not installed as $installed" >&2; exit 1; }

main=/usr/share/bash-completion/bash_completion
[ -r "$main" ] || { echo "diskpack_completion.sh: bash-completion is not installed ($main)" >&2; exit 1; }

# bash-completion finds a command's completion in XDG_DATA_DIRS on first use.
export XDG_DATA_DIRS="$work/prefix/share"
set +eu
. "$main"
__load_completion diskpack || _completion_loader diskpack
set -eu
complete -p diskpack >/dev/null 2>&1 || { echo "diskpack_completion.sh: bash-completion did not load it" >&2; exit 1; }

mkdir "$work/files" "$work/files/folder"
touch "$work/files/disk.img" "$work/files/dos.exe"
cd "$work/files"

# The words offered for the line (its last word being completed), sorted,
# on one line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  set +eu
  _diskpack diskpack "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  set -eu
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

check() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  [ "$got" = "$want" ] || fail "'$*': offered '$got', not '$want'"
}

check "--help --version blank create extract info run verify" diskpack ""
check "create" diskpack cr
check "--help --version" diskpack --
check "--force --format" diskpack blank --f
check "--no-check" diskpack run --n
check "--json" diskpack info --j
check "--help --json" diskpack verify --
check "--script --script-encoding --split --stub" diskpack create --s
check "1.2M 1.44M 1.68M 1.72M 1200 1440 160 160K 1680 1722 180 180K" diskpack blank --format 1
check "1.2M 1.44M 1.68M 1.72M" diskpack blank --format 1.
check "dmf" diskpack info --salvage --format d
check "cp932" diskpack create --script-encoding c
check "" diskpack create --key ""
check "disk.img dos.exe folder" diskpack info ""
check "disk.img" diskpack create --script di
check "dos.exe" diskpack create --stub do
check "folder" diskpack extract MKDISK fo
check "" diskpack frobnicate --

[ "$failures" -eq 0 ] || exit 1
echo "diskpack_completion.sh: completion checked"
