#!/usr/bin/env bash
# Builds the diskpack page: diskpack's read side compiled to WebAssembly
# with Emscripten (in build-web/), and the page's files beside it.
#
#   scripts/web.sh DIR      DIR/index.html then opens from file:// or any
#                           static host
#
# Installs Debian's emscripten when it is missing (as root).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/web.sh DIR" >&2; exit 2; }
out=$1
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
ensure_packages emscripten cmake make

# Debian's emscripten runs its JavaScript tools with node and finds their
# modules (acorn) in Debian's folder; a node of another origin looks
# elsewhere unless told.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# Debian ships the system libraries prebuilt in a frozen cache, so nothing
# is compiled into it; a cache of another emscripten goes under the build.
if [ ! -e "$(em-config CACHE 2>/dev/null)/sysroot_install.stamp" ]; then
  export EM_CACHE=$PWD/build-web/em-cache EM_FROZEN_CACHE=0
fi

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel -DDISKREGEN_TESTS=OFF -DDISKREGEN_BENCH=OFF >/dev/null
cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)" --target diskpack_web

mkdir -p "$out"
cp web/style.css build-web/bin/diskpack-core.js "$out/"
# The page's script is a module; a browser loads no module file from
# file://, so it goes into the page itself.
python3 - web/index.html web/diskpack.js "$out/index.html" <<'PY'
import sys
page, script, target = sys.argv[1:]
html = open(page, encoding="utf-8").read()
tag = '<script type="module" src="diskpack.js"></script>'
if tag not in html:
    sys.exit("web.sh: index.html has no " + tag)
code = open(script, encoding="utf-8").read()
if "</script" in code:
    sys.exit("web.sh: diskpack.js must not hold </script")
html = html.replace(tag, '<script type="module">\n' + code + '</script>')
open(target, "w", encoding="utf-8").write(html)
PY
echo "web.sh: built $out/index.html ($(du -cb "$out"/index.html "$out"/style.css "$out"/diskpack-core.js | tail -n 1 | cut -f1) bytes in all)"
