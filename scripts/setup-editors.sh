#!/usr/bin/env bash
# Installs what the editor tests need: Node.js with npm for the VS Code
# extension (its npm packages from the committed lock file) and Neovim for
# the real-client test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing -- nodejs neovim
command -v npm >/dev/null || install_missing -- npm
(cd editors/vscode && npm ci --no-audit --no-fund --loglevel=error)
