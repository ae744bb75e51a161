#!/usr/bin/env bash
# Builds the diskpack page: diskpack's read side compiled to WebAssembly
# with Emscripten (in build-web/), and the page around it, as one file.
#
#   scripts/web.sh DIR      DIR/index.html then opens from file:// or any
#                           static host, alone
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
rm -f "$out/style.css" "$out/diskpack-core.js"  # the files of earlier builds
# One file: the style, the loader, the module (base64, in a data block the
# browser never runs) and the page's script all go into index.html, each
# script and style allowed by its own hash, so that the page opens from
# file:// (where a browser loads no module file) and fetches nothing.
python3 - web/index.html web/style.css build-web/bin/diskpack-core.js build-web/bin/diskpack-core.wasm \
  web/diskpack.js "$out/index.html" <<'PY'
import base64, hashlib, sys
page, style, loader, wasm, script, target = sys.argv[1:]
html = open(page, encoding="utf-8").read()
read = lambda path: open(path, encoding="utf-8").read()
def put(tag, text):
    global html
    if html.count(tag) != 1:
        sys.exit("web.sh: index.html must hold " + tag + " once")
    html = html.replace(tag, text)
def body(text, closing):
    # Either would end the element early or change how the HTML parser
    # reads the rest of it.
    for bad in (closing, "<!--"):
        if bad in text.lower():
            sys.exit("web.sh: an inline part must not hold " + bad)
    return "\n" + text
digest = lambda text: "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"
css = body(read(style), "</style")
core = body(read(loader), "</script")
code = body(read(script), "</script")
put('<link rel="stylesheet" href="style.css">', "<style>" + css + "</style>")
put('<script src="diskpack-core.js"></script>',
    "<script>" + core + "</script>\n<script type=\"application/wasm-base64\" id=\"diskpack-wasm\">" +
    base64.b64encode(open(wasm, "rb").read()).decode() + "</script>")
put('<script type="module" src="diskpack.js"></script>', '<script type="module">' + code + "</script>")
put("'sha256-SCRIPTS'", digest(core) + " " + digest(code))
put("'sha256-STYLES'", digest(css))
open(target, "w", encoding="utf-8").write(html)
PY
echo "web.sh: built $out/index.html ($(stat -c %s "$out/index.html") bytes)"
