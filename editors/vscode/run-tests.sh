#!/usr/bin/env bash
# The extension's checks, run from ctest: the grammar against the fixture
# scripts, the client compiled, the extension packaged.
#   run-tests.sh OUTDIR
set -euo pipefail
cd "$(dirname "$0")"
out=${1:?output folder}
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed (scripts/setup-editors.sh installs it)"
  exit 77
fi
if [ ! -d node_modules ]; then
  echo "node_modules is missing: run scripts/setup-editors.sh (npm ci)" >&2
  exit 1
fi
npx --no-install vscode-tmgrammar-test -g syntaxes/scenac.tmLanguage.json 'test/*.txt'
npx --no-install tsc -p .
mkdir -p "$out"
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
