#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those absent.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev nlohmann-json3-dev valgrind libc-bin python3-jsonschema help2man
          libxlsxwriter-dev python3-openpyxl gettext libc-l10n graphviz chromium fonts-noto-cjk fontconfig)
install_missing -- "${packages[@]}"
bash "$(dirname "$0")/setup-editors.sh"
bash "$(dirname "$0")/setup-validators.sh"
