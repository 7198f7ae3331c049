#!/bin/sh
# The program's version is the Debian changelog's, its one source, and the
# manual page's title line names that version:
#   check_version.sh ZE_BINARY CHANGELOG MANUAL
set -u
ze=$1 changelog=$2 manual=$3
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$changelog")
[ -n "$version" ] || { echo "FAIL: no version on the first line of $changelog"; exit 1; }
answer=$("$ze" --version </dev/null 2>&1)
[ "$answer" = "ze $version" ] || { echo "FAIL: ze --version answered \"$answer\", the changelog says $version"; exit 1; }
grep -q "^\.TH ZE 6 [0-9-]* \"ze $version\" " "$manual" ||
  { echo "FAIL: the manual's title line is not of ze $version: $(grep '^\.TH' "$manual")"; exit 1; }
echo "ze --version and the manual: ze $version, as the changelog"
