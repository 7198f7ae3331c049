#!/bin/sh
# Builds the Debian package from a copy of the sources, with Debian's own
# tools (debhelper), so that the build leaves nothing in the source tree:
#   packaging/build_deb.sh OUT_DIR
# The package and the build's other files end in OUT_DIR (ze_VERSION_ARCH.deb).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: build_deb.sh OUT_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
stage=$out/ze-$version
rm -rf "$stage" "$out"/ze_"$version"_*.deb "$out"/ze-dbgsym_"$version"_*.deb
mkdir -p "$stage"
# What the build reads: the program, its manual page, the packaging, the
# test support that the build files name, and the licence.
cp -R "$root/CMakeLists.txt" "$root/LICENSE" "$root/src" "$root/man" "$root/packaging" "$stage/"
mkdir -p "$stage/tests"
cp -R "$root/tests/support" "$stage/tests/"
cp -R "$root/packaging/debian" "$stage/debian"
cd "$stage"
dpkg-buildpackage -b -us -uc
