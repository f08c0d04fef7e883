#!/usr/bin/env bash
# Installs what the editor tests need: Node.js with npm for the VS Code
# extension (its npm packages from the committed lock file) and Neovim for
# the real-client test.
set -euo pipefail
[ -z "${SCENAC_BUILD_DIR:-}" ] || SCENAC_BUILD_DIR=$(realpath -m "$SCENAC_BUILD_DIR")
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing -- nodejs neovim
command -v npm >/dev/null || install_missing -- npm
# Into the checkout, or beside the build folders when SCENAC_BUILD_DIR is set
# (a read-only checkout); editors/vscode/run-tests.sh looks in both.
deps=editors/vscode
if [ -n "${SCENAC_BUILD_DIR:-}" ]; then
  deps=$SCENAC_BUILD_DIR/vscode-deps
  mkdir -p "$deps"
  cp editors/vscode/package.json editors/vscode/package-lock.json "$deps/"
fi
(cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
