#!/usr/bin/env bash
# Installs the Debian packages of one set:
#   scripts/install-deps.sh [full]  everything the build, the tests and the
#                                   benchmarks need (./dev.sh test, build, dist)
#   scripts/install-deps.sh demo    only what ./dev.sh demo uses on this host
# Idempotent: a machine that already has them pays only for one dpkg query.
set -euo pipefail
set_name=${1:-full}
root=$(cd "$(dirname "$0")/.." && pwd)

full=(
  build-essential cmake ninja-build pkg-config git
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine32:i386 wine64
  xvfb xdotool imagemagick osslsigncode
  clang libclang-rt-14-dev
  libgtest-dev googletest zlib1g-dev
  libtomlplusplus-dev libcli11-dev nlohmann-json3-dev libstb-dev
  nsis
  python3 python3-pytest python3-jsonschema python3-yaml openssl icoutils
)

# Succeeds when this host's kernel runs 32-bit x86 programs, which 32-bit
# Wine needs; many 64-bit hosts refuse them ("Exec format error"). Asked of
# the kernel itself, since Wine may not be installed yet: a 93-byte static
# i386 program that only exits with 0.
host_runs_x86() {
  local probe status=0
  mkdir -p "$root/build"
  probe=$(mktemp "$root/build/x86-probe.XXXXXX")
  printf '%b' '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  return "$status"
}

# The demo: a Release lumipack (clang, zlib and the header-only libraries),
# the stub, the default uninstaller and the sample screensaver of the one
# architecture this host's Wine runs (its mingw compiler with the win32
# thread model the build uses, and zlib for it), and Wine. Wine always comes
# with its 64-bit half: where the 32-bit half runs, the Wine prefix the demo
# makes is also the one the tests use, which must hold both. GoogleTest's
# sources (half a megabyte) let the demo configure the Windows tree exactly as
# ./dev.sh test does, so that one tree serves both; the demo builds none of
# the tests. No test tools, sanitizer runtimes or display server: the demo
# runs Wine with its null display driver.
demo=(
  cmake ninja-build clang zlib1g-dev
  libtomlplusplus-dev libcli11-dev nlohmann-json3-dev libstb-dev
  python3 libz-mingw-w64-dev googletest
  wine wine64
)

case "$set_name" in
  full) packages=("${full[@]}") ;;
  demo)
    packages=("${demo[@]}")
    # The architecture the demo installs: x86 where this host runs it (and
    # LUMISET_WINE_ARCHS, which rehearses the 64-bit-only road, allows it).
    if [[ " ${LUMISET_WINE_ARCHS-x86} " == *" x86 "* ]] && host_runs_x86; then
      packages+=(g++-mingw-w64-i686-win32 wine32:i386)
    else
      packages+=(g++-mingw-w64-x86-64-win32)
    fi
    ;;
  *) echo "usage: $0 [full|demo]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
