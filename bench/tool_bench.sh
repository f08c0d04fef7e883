#!/usr/bin/env bash
# The tool's cost over the library: `scenac compile -o` of a corpus against
# the library's compile of the same files plus the tool's run, with the same
# options, on an empty script (start-up, conversions, output and its flush
# to disk). Processes are timed RUNS times each and the median taken, which
# one slow run on a shared machine does not move; the load is printed
# before and after.
#   library   the best of RUNS compiles in one process (a warm heap)
#   one-shot  the median of RUNS processes that each compile once, as the tool does
#   empty     the tool's median on an empty script
#   tool      the tool's median on the corpus
#   ratio     tool / (library + empty): the target is at most 1.5
#   ratio-1   tool / (one-shot + empty)
# SCENAC=PATH measures another build of the tool against the same library.
# With "counts" it prints instead the instructions (callgrind) and page
# faults of one run of each, which a loaded machine does not move:
#   bench/tool_bench.sh BUILD_BENCH_DIR [RUNS] [counts]
set -euo pipefail
build=$(cd "$1" && pwd)
tool=$(realpath "${SCENAC:-$build/scenac}")
runs=${2:-5}
mode=${3:-times}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
median() {  # median wall time in seconds of running "$@" $runs times
  python3 - "$runs" "$@" <<'PY'
import statistics, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    s = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - s)
print(statistics.median(times))
PY
}
library() {  # SCRIPT MACRO COMPILES [PROCESSES]: the compile time the library reports,
  # the best of COMPILES in one process, the median over PROCESSES
  local t=""
  for _ in $(seq "${4:-1}"); do
    t="$t $("$build/bench/scenac_compile_file" "$1" "$2" "$3" | cut -d' ' -f1)"
  done
  python3 -c "import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))" $t
}
: > empty.txt
series() {  # STEM MACRO-OPTION...: writes cSTEM.txt (and cSTEM.mac)
  "$build/bench/scenac_corpus" "$1" "$2" 20240601 "c$1" > /dev/null
}
if [ "$mode" = counts ]; then
  count() {  # instructions and page faults of one run of "$@" (which may fail: a script with errors)
    local ir faults
    ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*refs: *//p' | tr -d , || true)
    faults=$("$@" >/dev/null 2>&1; perf stat -x, -e page-faults "$@" 2>&1 >/dev/null | grep page-faults | cut -d, -f1 || true)
    echo "$ir ${faults:-0}"
  }
  read -r eir efl < <(count "$tool" compile empty.txt -o out.bin)
  printf "%-16s %13s %13s %13s %7s %8s %8s %8s %7s\n" corpus library-Ir empty-Ir tool-Ir ratio lib-pf empty-pf tool-pf ratio
  for s in "mixed 1250000" "labels 100000" "macros 100000"; do
    set -- $s
    series "$1" "$2"
    macro=""
    [ -f "c$1.mac" ] && macro="c$1.mac"
    read -r lir lfl < <(count "$build/bench/scenac_compile_file" "c$1.txt" "$macro" 1)
    read -r tir tfl < <(count "$tool" compile "c$1.txt" ${macro:+-m "$macro"} -o out.bin)
    printf "%-16s %13s %13s %13s %7.2f %8s %8s %8s %7.2f\n" "$1 $2" "$lir" "$eir" "$tir" \
      "$(python3 -c "print($tir / ($lir + $eir))")" "$lfl" "$efl" "$tfl" "$(python3 -c "print($tfl / ($lfl + $efl))")"
  done
  # A script with an error on every line (macros the macro file lacks), each
  # with its hints: ten times the lines should cost about ten times.
  printf 'MACRO other = &WAIT 1\n' > one.mac
  for n in 10000 100000; do
    "$build/bench/scenac_corpus" macros "$n" 20240601 "e$n" > /dev/null
    read -r ir fl < <(count "$tool" compile "e$n.txt" -m one.mac)
    eval "errors$n=$ir"
  done
  printf "every line an error: 10^4 lines %s, 10^5 lines %s instructions (%.1fx)\n" "$errors10000" "$errors100000" \
    "$(python3 -c "print($errors100000 / $errors10000)")"
  exit 0
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
empty=$(median "$tool" compile empty.txt -o out.bin)
printf "%-16s %9s %9s %9s %9s %7s %7s\n" corpus library one-shot empty tool ratio ratio-1
for series in "mixed 1250000" "labels 100000" "macros 100000"; do
  set -- $series
  series "$1" "$2"
  macro=""
  [ -f "c$1.mac" ] && macro="c$1.mac"
  warm=$(library "c$1.txt" "$macro" "$runs")
  cold=$(library "c$1.txt" "$macro" 1 "$runs")
  toolt=$(median "$tool" compile "c$1.txt" ${macro:+-m "$macro"} -o out.bin)
  ratio=$(python3 -c "print('%.2f' % ($toolt / ($warm + $empty)))")
  ratio1=$(python3 -c "print('%.2f' % ($toolt / ($cold + $empty)))")
  printf "%-16s %9.4f %9.4f %9.4f %9.4f %7s %7s\n" "$1 $2" "$warm" "$cold" "$empty" "$toolt" "$ratio" "$ratio1"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
