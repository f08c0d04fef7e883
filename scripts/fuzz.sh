#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each one for a
# bounded time on a copy of its seed corpus. Any crash, sanitizer report,
# leak or oracle failure fails the script; the input that caused it is kept
# in the build folder and its path printed.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# The build goes into $SCENAC_BUILD_DIR/build-fuzz (default: the checkout).
set -euo pipefail
out=$(realpath -m "${SCENAC_BUILD_DIR:-$(dirname "$0")/..}")  # the build folders go here
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(compile_fuzz flagfile_fuzz readmark_fuzz macro_fuzz input_fuzz lsp_fuzz reply_fuzz)
dir=$out/build-fuzz
jobs="$(nproc)"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DSCENAC_FUZZ=ON -DSCENAC_TESTS=OFF -DSCENAC_TOOL=OFF >/dev/null
cmake --build "$dir" -j"$jobs" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
total=0
failed=()
for t in "${targets[@]}"; do
  corpus_name=${t%_fuzz}
  work="$dir/fuzz-run/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp fuzz/corpus/"$corpus_name"/* "$work/corpus/"
  log="$work/log.txt"
  status=0
  # The merged corpus grows in the build folder only; the seeds stay as they are.
  "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  total=$((total + runs))
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    echo "FAIL $t after $runs executions (exit $status); log: $log"
    grep -E "ERROR|SUMMARY|fuzz oracle|runtime error|Test unit written" "$log" | head -20 || true
  else
    echo "ok   $t: $runs executions in ${seconds}s"
  fi
done
echo "fuzz: $total executions in all"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
