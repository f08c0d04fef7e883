#!/usr/bin/env bash
# Installs what the editor tests need: Node.js with npm for the VS Code
# extension (its npm packages from the committed lock file) and Neovim for
# the real-client test.
set -euo pipefail
[ -z "${SCENAC_BUILD_DIR:-}" ] || SCENAC_BUILD_DIR=$(realpath -m "$SCENAC_BUILD_DIR")
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing -- nodejs neovim
npm_ci editors/vscode vscode-deps
