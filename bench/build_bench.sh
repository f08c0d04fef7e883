#!/bin/bash
# The build benchmark: `scenac build` on a generated game against the same
# compiles in one process, at several job counts and game sizes.
#   bash bench/build_bench.sh BUILD_DIR [MAX_JOBS]
# BUILD_DIR: a tree configured with -DSCENAC_BENCH=ON (Release for figures).
set -euo pipefail
build=${1:?usage: build_bench.sh BUILD_DIR [MAX_JOBS]}
jobs=${2:-$(nproc)}
tool=$build/scenac
work=$(mktemp -d "${TMPDIR:-/tmp}/scenac-build-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { # the build's own figure from its summary line
  "$@" 2>&1 >/dev/null | tail -1 | sed -E 's/.*, ([0-9.]+) s$/\1/'
}

"$build/bench/scenac_game_corpus" 2000 "$work/game" >/dev/null
find "$work/game" -name '*.txt' | sort >"$work/list"
echo "== 2 000 scripts of 5-25 KB =="
"$build/bench/scenac_compile_many" "$work/game/game.mac" <"$work/list"
one=""
for j in 1 2 4 8 $jobs; do
  [ "$j" -le "$jobs" ] || continue
  t=$(seconds "$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b -j "$j" --force)
  [ -n "$one" ] || one=$t
  echo "build -j$j: $t s (speed-up $(echo "scale=2; $one / $t" | bc))"
done
t=$(seconds "$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b -j "$jobs")
echo "build with nothing changed: $t s"

echo "== cost per script, -j$jobs =="
for n in 100 1000 5000 20000; do
  rm -rf "$work/g$n"
  "$build/bench/scenac_game_corpus" "$n" "$work/g$n" >/dev/null
  t=$(seconds "$tool" build "$work/g$n" -o "$work/o$n" -m "$work/g$n/game.mac" -j "$jobs")
  echo "$n scripts: $t s, $(echo "scale=1; $t * 1000000 / $n" | bc) us a script"
  rm -rf "$work/g$n" "$work/o$n"
done
