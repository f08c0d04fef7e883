#!/usr/bin/env bash
# Installs what the 32-bit Linux and Windows builds need, only what is
# absent: the multilib compilers, mingw-w64 for i686 and x86_64, Wine with
# its 32-bit half (i386 multiarch), and the test framework's sources.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
packages=(gcc-multilib g++-multilib g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
          binutils-mingw-w64-x86-64 wine wine64 wine32:i386 googletest pkgconf binutils locales)
install_missing --no-install-recommends -- "${packages[@]}" >/dev/null
# Wine gives the Windows programs code page 932 under a Japanese locale.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
