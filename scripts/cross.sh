#!/usr/bin/env bash
# Builds and tests the library for the other targets: 32-bit Linux (-m32),
# and the Windows DLL and tool for i686 and x86_64 (mingw-w64), whose test
# programs run under Wine. Each build also installs itself and builds a C program
# against the installed tree. Targets: i386 win32 win64 (default: all).
#   bash scripts/cross.sh [target...]
# Builds and the Wine prefix go into $SCENAC_BUILD_DIR (default: the checkout).
set -euo pipefail
out=$(realpath -m "${SCENAC_BUILD_DIR:-$(dirname "$0")/..}")  # the build folders go here
cd "$(dirname "$0")/.."
bash scripts/cross-setup.sh
jobs="${SCENAC_JOBS:-$(nproc)}"  # SCENAC_JOBS: fewer on a shared machine
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(i386 win32 win64)

# A Wine prefix of our own, made once; its server stays up while the tests
# start their many short processes, and is stopped when the script ends.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$out/build-port-wine"
wine_started=""
start_wine() {
  [ -z "$wine_started" ] || return 0
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be up already
  wine_started=1
  wineboot -i >/dev/null 2>&1
}
stop_wine() {
  if [ -n "$wine_started" ]; then wineserver -k 2>/dev/null || true; fi
}
trap stop_wine EXIT

# A Windows build's release zip: the DLL, its import library, the header,
# the CMake package and the tool, with the README.
package_zip() {
  local name=$1 dir=$2 listing f
  case $name in win*) ;; *) return 0 ;; esac
  rm -f "$dir"/scenac-*.zip
  (cd "$dir" && cpack -G ZIP >/dev/null 2>&1) || { echo "cpack failed"; return 1; }
  listing=$(cd "$dir" && cmake -E tar tf scenac-*-"$name".zip)
  for f in bin/scenac.dll bin/scenac.exe lib/libscenac.dll.a include/scenac.h lib/cmake/scenac/scenacConfig.cmake README.md; do
    grep -q "/$f\$" <<<"$listing" || { echo "$name zip lacks $f"; return 1; }
  done
  echo "== $name: $(ls "$dir"/scenac-*.zip)"
}

run() {
  local name=$1 toolchain=$2; shift 2
  local dir="$out/build-port-$name"
  local start=$SECONDS
  echo "== $name"
  if cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$toolchain.cmake" \
       -DSCENAC_GTEST_SOURCE=/usr/src/googletest "$@" >/dev/null &&
     cmake --build "$dir" -j"$jobs" &&
     (cd "$dir" && ctest --output-on-failure -j"$jobs") &&
     package_zip "$name" "$dir"; then
    echo "== $name: passed in $((SECONDS - start)) s"
  else
    echo "== $name: FAILED after $((SECONDS - start)) s"
    failed+=("$name")
  fi
}

failed=()
for t in "${targets[@]}"; do
  case $t in
    i386) run i386 linux-i386 ;;
    win32) start_wine; run win32 mingw-i686 ;;
    win64) start_wine; run win64 mingw-x86_64 ;;
    *) echo "unknown target: $t (i386 win32 win64)" >&2; exit 2 ;;
  esac
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "cross targets failed: ${failed[*]}"
  exit 1
fi
