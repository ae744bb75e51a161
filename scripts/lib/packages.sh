# ensure_packages PKG...: installs the Debian packages of the list that are
# missing (through apt-get, as root); fails with their names otherwise.
# The package lists are updated at the first install only.
# Sourced by the scripts of this folder; $0 names the calling script.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "$(basename "$0"): installing ${missing[*]}"
  # Once per run of test.sh: the scripts it starts inherit the mark.
  if [ -z "${DISKREGEN_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export DISKREGEN_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# ensure_clang_runtime: installs clang and the sanitizer and libFuzzer
# runtime of that clang's own major version (libclang-rt-N-dev), whatever
# version the distribution's clang is.
ensure_clang_runtime() {
  ensure_packages clang
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] || { echo "$(basename "$0"): cannot tell clang's version" >&2; return 1; }
  ensure_packages "libclang-rt-$major-dev"
}
