#!/usr/bin/env bash
# Installs what the output-format tests validate with: python3-jsonschema for
# the index schema, and the SARIF multitool (with the SARIF 2.1.0 schema it
# ships) from the committed lock file.
set -euo pipefail
[ -z "${SCENAC_BUILD_DIR:-}" ] || SCENAC_BUILD_DIR=$(realpath -m "$SCENAC_BUILD_DIR")
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing -- python3 python3-jsonschema nodejs
npm_ci tests/validators validators-deps
