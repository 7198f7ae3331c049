#!/bin/sh
# The Windows program handed out as a zip: ze.exe, README.md and LICENSE
# (where the tree has one) at its root. The same commit gives the same bytes:
# the files in sorted order, no extra fields (zip -X), no directory entries,
# fixed modes, and every file dated at the commit (SOURCE_DATE_EPOCH, else the
# commit's time), in UTC since zip keeps local times.
# Usage: packaging/windows_zip.sh BUILD_DIR
set -eu
build=$1
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' packaging/debian/changelog)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
zip=$build/ze-$version-windows-x86_64.zip
stage=$build/zip-stage
rm -rf "$stage" "$zip"
mkdir -p "$stage"
cp "$build/ze.exe" README.md "$stage/"
if [ -f LICENSE ]; then cp LICENSE "$stage/"; fi
chmod 644 "$stage"/*
chmod 755 "$stage/ze.exe"
TZ=UTC touch -d "@$epoch" "$stage"/*
(cd "$stage" && ls | LC_ALL=C sort | TZ=UTC zip -X -D -q ../"$(basename "$zip")" -@)
rm -rf "$stage"
sha256sum "$zip"
