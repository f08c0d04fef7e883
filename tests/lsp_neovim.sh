#!/usr/bin/env bash
# Runs tests/lsp_neovim.lua in headless Neovim on a fresh copy of the
# fixture workspace, whose other script is Shift_JIS on disk as a game's are.
#   lsp_neovim.sh SCENAC
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null; then
  echo "skipped: nvim is not installed (scripts/setup-editors.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/lsp_workspace" "$work/game"
chmod -R u+w "$work/game"  # the checkout may be read-only
iconv -f UTF-8 -t CP932 "$here/lsp_workspace/end.txt" >"$work/game/end.txt"
SCENAC="$1" WORKSPACE="$work/game" HOME="$work" timeout 120 \
  nvim --headless --clean -u NONE -c "luafile $here/lsp_neovim.lua" 2>&1 | tr '\r' '\n'
