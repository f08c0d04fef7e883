#!/usr/bin/env bash
# Sets up, builds, and compiles the bundled example into a listing; the
# build goes into $SCENAC_BUILD_DIR/build (default: the checkout).
set -euo pipefail
out=$(realpath -m "${SCENAC_BUILD_DIR:-$(dirname "$0")/..}")  # the build folders go here
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/build" -j"$(nproc)" >/dev/null
"$out/build/scenac" compile examples/demo.txt -m examples/demo.mac --name1 太郎 --prologue --listing
