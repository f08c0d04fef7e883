#!/usr/bin/env bash
# What the compile costs when no listener is set, against the library as it
# was before it could report to one: instructions (callgrind, one compile)
# and wall medians (scenac_bench, the two builds run in turn) on the largest
# mixed corpus and on plain narration lines.
#
#   bash bench/listener_cost.sh [BEFORE_COMMIT] [AFTER_BUILD] [ROUNDS]
#
# BEFORE_COMMIT (default e7a77c0, the last commit without the listener) is
# exported with git archive and built in build-listener-COMMIT/ in the tree;
# AFTER_BUILD (default build-bench) is a Release build of this tree
# configured with -DSCENAC_BENCH=ON (made when missing). ROUNDS (default 5):
# how many times each build's benchmark runs, alternating, each run with 5
# repetitions. With SCENAC_LTO=OFF both are built without link-time
# optimisation, as the cross builds are (default AFTER_BUILD then
# build-bench-nolto).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
before_commit=${1:-e7a77c0}
lto=${SCENAC_LTO:-ON}
suffix=
[ "$lto" = ON ] || suffix=-nolto
after=${2:-build-bench$suffix}
rounds=${3:-5}
cd "$root"
before=build-listener-$before_commit$suffix
jobs=${SCENAC_JOBS:-4}
configure=(-DCMAKE_BUILD_TYPE=Release -DSCENAC_BENCH=ON -DSCENAC_LTO="$lto")

if [ ! -x "$before/bld/bench/scenac_bench" ]; then
  rm -rf "$before/src"
  mkdir -p "$before/src"
  git archive "$before_commit" | tar -x -C "$before/src"
  cmake -S "$before/src" -B "$before/bld" "${configure[@]}" >/dev/null
  cmake --build "$before/bld" -j"$jobs" --target scenac_bench scenac_compile_once >/dev/null
fi
if [ ! -x "$after/bench/scenac_bench" ]; then
  cmake -S . -B "$after" "${configure[@]}" >/dev/null
fi
cmake --build "$after" -j"$jobs" --target scenac_bench scenac_compile_once >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "before: $before_commit ($before/bld)   after: $(git rev-parse --short HEAD) ($after)   link-time optimisation: $lto"
echo "load before: $(uptime)"

# Instructions of one compile (the compile only, not the corpus's making).
instructions() {  # build kind size
  valgrind --tool=callgrind --toggle-collect=Compile_Create --callgrind-out-file=/dev/null \
    "$1/bench/scenac_compile_once" "$2" "$3" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}
corpora=("mixed 1250000 BM_CompileMixed/1250000" "lines 10000 BM_Series<Corpus_PlainLines>/10000")
for c in "${corpora[@]}"; do
  set -- $c
  b=$(instructions "$before/bld" "$1" "$2")
  a=$(instructions "$after" "$1" "$2")
  awk -v k="$1 $2" -v b="$b" -v a="$a" \
    'BEGIN { printf "instructions %-14s before %11d  after %11d  %+.2f%%\n", k, b, a, (a - b) * 100 / b }'
done

# Wall: the median of each run's repetitions, then the median over rounds.
filter='^(BM_CompileMixed/1250000|BM_Series<Corpus_PlainLines>/10000)$'
for r in $(seq "$rounds"); do
  # Each build goes first in every other round, so neither always meets
  # the caches and the neighbours as the other left them.
  order="before after"
  [ $((r % 2)) = 0 ] && order="after before"
  for side in $order; do
    bin="$after/bench/scenac_bench"
    [ "$side" = before ] && bin="$before/bld/bench/scenac_bench"
    "$bin" --benchmark_filter="$filter" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
      --benchmark_report_aggregates_only=true --benchmark_out="$out/run.csv" --benchmark_out_format=csv \
      >/dev/null 2>&1
    awk -F, -v side="$side" '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); print side, $1, $3 }' \
      "$out/run.csv" >>"$out/wall"
  done
done
for c in "${corpora[@]}"; do
  set -- $c
  for side in before after; do
    awk -v s="$side" -v n="$3" '$1 == s && $2 == n { print $3 }' "$out/wall" | sort -g |
      awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }' >"$out/$side"
  done
  awk -v k="$1 $2" -v r="$rounds" -v b="$(cat "$out/before")" -v a="$(cat "$out/after")" \
    'BEGIN { printf "wall us      %-14s before %11.1f  after %11.1f  %+.2f%%  (median of %d runs)\n", k, b, a, (a - b) * 100 / b, r }'
done
echo "load after: $(uptime)"
