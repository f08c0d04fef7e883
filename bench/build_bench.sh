#!/bin/bash
# The build benchmark: `scenac build` on a generated game against the same
# compiles in one process, at several job counts and game sizes.
#   bash bench/build_bench.sh BUILD_DIR [MAX_JOBS] [RUNS]
# BUILD_DIR: a tree configured with -DSCENAC_BENCH=ON (Release for figures).
# Times are of the whole process (walk, manifest, workers, exit), the median
# of RUNS runs (default 3) on the 2 000-script game, one run at the sizes.
# The games are written under $TMPDIR (default /tmp): TMPDIR=/dev/shm puts
# them in memory, so that the disk's own cost can be told apart.
set -euo pipefail
build=${1:?usage: build_bench.sh BUILD_DIR [MAX_JOBS] [RUNS]}
jobs=${2:-8}
runs=${3:-3}
tool=$build/scenac
work=$(mktemp -d "${TMPDIR:-/tmp}/scenac-build-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

wall() { # seconds the command takes, its output dropped
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  printf "%.3f\n" "$(echo "$t1 - $t0" | bc)"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
# The median of runs of a build; fresh: the output folder removed before each.
timed() {
  local fresh=$1 out=$2
  shift 2
  for _ in $(seq "$runs"); do
    [ "$fresh" = fresh ] && rm -rf "$out"
    wall "$@"
  done | median
}
per() { echo "scale=1; $1 * 1000000 / $2" | bc; }

echo "== $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), games in $(df -P "$work" | awk 'NR==2 {print $1}')"
"$build/bench/scenac_game_corpus" 2000 "$work/game" >/dev/null
find "$work/game" -name '*.txt' | sort >"$work/list"
echo "== 2 000 scripts of 5-25 KB, median of $runs"
"$build/bench/scenac_compile_many" "$work/game/game.mac" <"$work/list"
b=("$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b)
one=""
for j in $(printf '%s\n' 1 2 4 8 "$jobs" | sort -nu); do
  [ "$j" -le "$jobs" ] || continue
  t=$(timed fresh "$work/out" "${b[@]}" -j "$j")
  [ -n "$one" ] || one=$t
  echo "build -j$j, no output folder yet: $t s (speed-up $(echo "scale=2; $one / $t" | bc))"
done
"${b[@]}" -j "$jobs" >/dev/null 2>&1 || true
echo "build -j1 --force over the last build: $(timed kept "$work/out" "${b[@]}" -j 1 --force) s"
echo "build with nothing changed (65 142 warnings replayed): $(timed kept "$work/out" "${b[@]}" -j "$jobs") s"
"${b[@]}" -j "$jobs" -Wno-unused-label >/dev/null 2>&1 || true
echo "build with nothing changed, no warnings (-Wno-unused-label): $(timed kept "$work/out" "${b[@]}" -j "$jobs" -Wno-unused-label) s"
rm -rf "$work/game" "$work/out"

echo "== cost per script, -j$jobs: a build; a build with nothing changed; the same without warnings"
for n in 100 1000 5000 20000; do
  "$build/bench/scenac_game_corpus" "$n" "$work/g$n" >/dev/null
  b=("$tool" build "$work/g$n" -o "$work/o$n" -m "$work/g$n/game.mac" -j "$jobs")
  t=$(wall "${b[@]}")
  k=$(wall "${b[@]}")
  wall "${b[@]}" -Wno-unused-label >/dev/null
  q=$(wall "${b[@]}" -Wno-unused-label)
  echo "$n scripts: $t s, $(per "$t" "$n") us a script; nothing changed: $k s ($(per "$k" "$n") us);" \
    "without warnings: $q s ($(per "$q" "$n") us)"
  rm -rf "$work/g$n" "$work/o$n"
done
echo "== load $(cut -d' ' -f1-3 /proc/loadavg)"
