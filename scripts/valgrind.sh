#!/usr/bin/env bash
# Runs every test executable under valgrind memcheck (a plain build, no
# sanitizers): any memory error, any lost block, and any block of the
# library still held at exit (after the fixture's shutdown sequence) fails.
#   scripts/valgrind.sh [test name filter, a grep pattern]
# The build goes into $SCENAC_BUILD_DIR/build-rel-valgrind (default: the checkout).
set -euo pipefail
out=$(realpath -m "${SCENAC_BUILD_DIR:-$(dirname "$0")/..}")  # the build folders go here
cd "$(dirname "$0")/.."
dir=$out/build-rel-valgrind
filter=${1:-.}
jobs="$(nproc)"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCENAC_TOOL=OFF >/dev/null
cmake --build "$dir" -j"$jobs"
logs="$dir/valgrind-logs"
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local exe=$1 logs=$2 root=$3 name
  name=$(basename "$exe")
  # The tests chdir into folders of their own; valgrind writes to an absolute path.
  (cd "$(dirname "$exe")" && valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 --num-callers=30 --fullpath-after="$root/" \
    --log-file="$logs/$name.log" "$exe" >"$logs/$name.out" 2>&1)
  local status=$?
  # Blocks still reachable at exit whose allocation went through the library.
  if grep -A30 "still reachable in loss record" "$logs/$name.log" |
      grep -qE "\((core|source|text|flow|state|commands|platform)/[a-z_]+\.cpp:"; then
    echo "HELD  $name: library memory still held at exit (see $logs/$name.log)"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL  $name (exit $status, see $logs/$name.log)"
    return 1
  fi
  echo "ok    $name"
}
export -f run_one
find "$dir/tests" -maxdepth 1 -type f -name '*_test' -perm -u+x | grep -E "$filter" | sort |
  xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$logs" "$(pwd)" | tee "$logs/summary.txt"
failed=$(grep -cvE '^ok ' "$logs/summary.txt" || true)
total=$(wc -l <"$logs/summary.txt")
echo "valgrind: $((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
