#!/usr/bin/env bash
# Runs the README's diskpack walk-through exactly as it stands, in a fresh
# folder whose build/ is the build under test, answering the one
# interactive run as a user would.  Usage: readme_walkthrough.sh README BUILD_DIR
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
