#!/usr/bin/env bash
# The shared library exports exactly the functions the header declares.
set -euo pipefail
lib=$1 header=$2
declared=$(grep -v '^#' "$header" | grep -oE 'SCENAC_API[^(]*\b([A-Za-z_][A-Za-z0-9_]*)\(' | sed -E 's/.*\b([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u)
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | grep -vE '^(_init|_fini)$' | sort -u)
if [ "$declared" != "$exported" ]; then
  echo "declared but not exported:"; comm -23 <(echo "$declared") <(echo "$exported")
  echo "exported but not declared:"; comm -13 <(echo "$declared") <(echo "$exported")
  exit 1
fi
echo "$(echo "$exported" | wc -l) exports match the header"
