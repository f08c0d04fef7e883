#!/bin/bash
# The build benchmark: `scenac build` on a generated game against the same
# compiles in one process, at several job counts and game sizes.
#   bash bench/build_bench.sh BUILD_DIR [MAX_JOBS]
# BUILD_DIR: a tree configured with -DSCENAC_BENCH=ON (Release for figures).
# The games are written under $TMPDIR (default /tmp): TMPDIR=/dev/shm puts
# them in memory, so that the disk's own cost can be told apart.
set -euo pipefail
build=${1:?usage: build_bench.sh BUILD_DIR [MAX_JOBS]}
jobs=${2:-8}
tool=$build/scenac
work=$(mktemp -d "${TMPDIR:-/tmp}/scenac-build-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { # the build's own figure from its summary line
  "$@" 2>&1 >/dev/null | tail -1 | sed -E 's/.*, ([0-9.]+) s$/\1/'
}
per() { echo "scale=1; $1 * 1000000 / $2" | bc; }

echo "== $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), games in $(df -P "$work" | awk 'NR==2 {print $1}')"
"$build/bench/scenac_game_corpus" 2000 "$work/game" >/dev/null
find "$work/game" -name '*.txt' | sort >"$work/list"
echo "== 2 000 scripts of 5-25 KB"
"$build/bench/scenac_compile_many" "$work/game/game.mac" <"$work/list"
one=""
for j in $(printf '%s\n' 1 2 4 8 "$jobs" | sort -nu); do
  [ "$j" -le "$jobs" ] || continue
  t=$(seconds "$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b -j "$j" --force)
  [ -n "$one" ] || one=$t
  echo "build -j$j: $t s (speed-up $(echo "scale=2; $one / $t" | bc))"
done
t=$(seconds "$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b -j "$jobs")
echo "build with nothing changed: $t s"
seconds "$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b -j "$jobs" \
  -Wno-unused-label --force >/dev/null
t=$(seconds "$tool" build "$work/game" -o "$work/out" -m "$work/game/game.mac" --name1 a --name2 b -j "$jobs" \
  -Wno-unused-label)
echo "build with nothing changed and no warnings to replay (-Wno-unused-label): $t s"
rm -rf "$work/game" "$work/out"

echo "== cost per script, -j$jobs: a build; a build with nothing changed; the same without warnings"
for n in 100 1000 5000 20000; do
  "$build/bench/scenac_game_corpus" "$n" "$work/g$n" >/dev/null
  b=("$tool" build "$work/g$n" -o "$work/o$n" -m "$work/g$n/game.mac" -j "$jobs")
  t=$(seconds "${b[@]}")
  k=$(seconds "${b[@]}")
  seconds "${b[@]}" -Wno-unused-label >/dev/null
  q=$(seconds "${b[@]}" -Wno-unused-label)
  echo "$n scripts: $t s, $(per "$t" "$n") us a script; nothing changed: $k s ($(per "$k" "$n") us);" \
    "without warnings: $q s ($(per "$q" "$n") us)"
  rm -rf "$work/g$n" "$work/o$n"
done
echo "== load $(cut -d' ' -f1-3 /proc/loadavg)"
