#!/usr/bin/env bash
# The tool's cost over the library: `scenac compile` of a corpus against the
# library's compile of the same files plus the tool's run on an empty
# script (start-up, conversions, output), each the best of RUNS.
# Target: tool <= 1.5 x (library + empty).
#   bench/tool_bench.sh BUILD_BENCH_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
best() {  # best wall time in seconds of running "$@" $runs times
  local b=1e9 t
  for _ in $(seq "$runs"); do
    t=$(python3 -c "import time,subprocess,sys; s=time.perf_counter(); subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); print(time.perf_counter()-s)" "$@")
    b=$(python3 -c "print(min($b, $t))")
  done
  echo "$b"
}
: > empty.txt
empty=$(best "$build/scenac" compile empty.txt)
printf "%-16s %10s %10s %10s %8s\n" corpus library empty tool ratio
for series in "mixed 1250000" "labels 100000" "macros 100000"; do
  set -- $series
  "$build/bench/scenac_corpus" "$1" "$2" 20240601 "c$1" > /dev/null
  macro=""
  [ -f "c$1.mac" ] && macro="c$1.mac"
  library=$("$build/bench/scenac_compile_file" "c$1.txt" "$macro" "$runs" | cut -d' ' -f1)
  tool=$(best "$build/scenac" compile "c$1.txt" ${macro:+-m "$macro"} -o out.bin)
  ratio=$(python3 -c "print('%.2f' % ($tool / ($library + $empty)))")
  printf "%-16s %10.4f %10.4f %10.4f %8s\n" "$1 $2" "$library" "$empty" "$tool" "$ratio"
done
