#!/usr/bin/env bash
# Sets up and runs the whole test suite twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Build folders go into
# $SCENAC_BUILD_DIR (default: the checkout), so a read-only checkout can be tested.
set -euo pipefail
out=$(realpath -m "${SCENAC_BUILD_DIR:-$(dirname "$0")/..}")  # the build folders go here
[ -z "${SCENAC_BUILD_DIR:-}" ] || export SCENAC_BUILD_DIR=$out  # for the set-up and the tests
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}
run "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run "$out/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DSCENAC_SANITIZE=ON
