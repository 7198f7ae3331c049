#!/bin/sh
# The program's version is the Debian changelog's, its one source:
#   check_version.sh ZE_BINARY CHANGELOG
set -u
ze=$1 changelog=$2
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$changelog")
[ -n "$version" ] || { echo "FAIL: no version on the first line of $changelog"; exit 1; }
answer=$("$ze" --version </dev/null 2>&1)
[ "$answer" = "ze $version" ] || { echo "FAIL: ze --version answered \"$answer\", the changelog says $version"; exit 1; }
echo "ze --version: ze $version, as the changelog"
