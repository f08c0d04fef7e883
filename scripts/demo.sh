#!/usr/bin/env bash
# Sets up, builds, and compiles the bundled example into a listing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
./build/scenac compile examples/demo.txt -m examples/demo.mac --name1 太郎 --prologue --listing
