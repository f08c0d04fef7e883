#!/usr/bin/env bash
# Installs what the output-format tests validate with: python3-jsonschema for
# the index schema, and the SARIF multitool (with the SARIF 2.1.0 schema it
# ships) from the committed lock file.
set -euo pipefail
[ -z "${SCENAC_BUILD_DIR:-}" ] || SCENAC_BUILD_DIR=$(realpath -m "$SCENAC_BUILD_DIR")
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing -- python3 python3-jsonschema nodejs
command -v npm >/dev/null || install_missing -- npm
# Into the checkout, or beside the build folders when SCENAC_BUILD_DIR is set
# (a read-only checkout); tests/formats_test.py looks in both.
deps=tests/validators
if [ -n "${SCENAC_BUILD_DIR:-}" ]; then
  deps=$SCENAC_BUILD_DIR/validators-deps
  mkdir -p "$deps"
  cp tests/validators/package.json tests/validators/package-lock.json "$deps/"
fi
(cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
