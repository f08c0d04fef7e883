#!/usr/bin/env bash
# The extension's checks, run from ctest: the grammar against the fixture
# scripts, the client compiled, the extension packaged.
#   run-tests.sh OUTDIR
# Everything is built in a copy under OUTDIR, so the checkout may be
# read-only; the npm packages are those scripts/setup-editors.sh installed,
# under $SCENAC_BUILD_DIR/vscode-deps when that is set, else here.
set -euo pipefail
cd "$(dirname "$0")"
out=$(realpath -m "${1:?output folder}")
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed (scripts/setup-editors.sh installs it)"
  exit 77
fi
modules=$PWD/node_modules
if [ -n "${SCENAC_BUILD_DIR:-}" ] && [ -d "$SCENAC_BUILD_DIR/vscode-deps/node_modules" ]; then
  modules=$(realpath "$SCENAC_BUILD_DIR/vscode-deps/node_modules")
fi
if [ ! -d "$modules" ]; then
  echo "node_modules is missing: run scripts/setup-editors.sh (npm ci)" >&2
  exit 1
fi
work=$out/extension
rm -rf "$work"
mkdir -p "$work"
cp -r .vscodeignore language-configuration.json package.json package-lock.json tsconfig.json src syntaxes test "$work/"
ln -s "$modules" "$work/node_modules"
cd "$work"
npx --no-install vscode-tmgrammar-test -g syntaxes/scenac.tmLanguage.json 'test/*.txt'
npx --no-install tsc -p .
npx --no-install vsce package --skip-license --allow-missing-repository -o "$out/scenac-scripts.vsix" >/dev/null
python3 - "$out/scenac-scripts.vsix" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
need = ["extension/package.json", "extension/out/extension.js", "extension/syntaxes/scenac.tmLanguage.json",
        "extension/language-configuration.json", "extension/node_modules/vscode-languageclient/package.json"]
missing = [n for n in need if n not in names]
if missing:
    sys.exit("the package lacks " + ", ".join(missing))
print("packaged", sys.argv[1], len(names), "files")
PY
