#!/usr/bin/env bash
# Builds the Debian package from a finished build and installs it on a clean
# minimal Debian system (made with debootstrap in a scratch folder), where
# the tool compiles the bundled example, the manual page and the bash
# completion are there, and the C consumer builds against the installed
# library through the CMake package and through pkg-config.
#   bash scripts/package-check.sh [BUILD_DIR, default $SCENAC_BUILD_DIR/build]
set -euo pipefail
out=$(realpath -m "${SCENAC_BUILD_DIR:-$(dirname "$0")/..}")  # the build folders go here
build=$(realpath -m "${1:-$out/build}")
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing -- debootstrap dpkg-dev
root=${SCENAC_PACKAGE_ROOT:-$build/clean-system}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
mirror=${mirror:-http://deb.debian.org/debian}

rm -f "$build"/scenac_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/scenac_*.deb)
echo "package: $deb"

if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$build/debootstrap.log" 2>&1 ||
    { tail -20 "$build/debootstrap.log"; exit 1; }
fi
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
rm -rf "$root/check" && mkdir -p "$root/check"
cp "$deb" "$root/check/scenac.deb"
cp -r tests/consumer examples "$root/check/"
in_root sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  /check/scenac.deb gcc libc6-dev pkg-config cmake make man-db' >"$build/package-install.log" 2>&1 ||
  { tail -20 "$build/package-install.log"; exit 1; }

in_root sh -euc '
cd /check
scenac --help >/dev/null
scenac compile examples/demo.txt -m examples/demo.mac -o demo.bin
scenac verify demo.bin
test -f /usr/share/man/man1/scenac.1 || test -f /usr/share/man/man1/scenac.1.gz
man -P cat scenac 2>/dev/null | grep -q "scenac compile"
bash -c ". /usr/share/bash-completion/completions/scenac; COMP_WORDS=(scenac flags sh); COMP_CWORD=2; _scenac; [ \"\${COMPREPLY[*]}\" = show ] || { echo \"completion: \${COMPREPLY[*]}\"; exit 1; }"
cmake -S consumer -B consumer-build >/dev/null && cmake --build consumer-build >/dev/null && ./consumer-build/consumer
gcc consumer/consumer.c $(pkg-config --cflags --libs scenac) -o consumer-pc && ./consumer-pc
'
# Removing the package leaves nothing of it behind.
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq scenac >/dev/null 2>&1; ! command -v scenac'
echo "package check: passed"
