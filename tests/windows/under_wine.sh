#!/bin/sh
# Runs a Windows program under Wine in the tests' own prefix, or prepares
# that prefix ("prepare"). Neither Mono nor Gecko is asked for, so nothing is
# downloaded, and no display is used. Exit 77 (skipped) without Wine or
# without the program.
# Usage: under_wine.sh PREFIX prepare | under_wine.sh PREFIX PROGRAM.exe [ARGS]
set -eu
prefix=$1
shift
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed"
  exit 77
fi
export WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
if [ "$1" = prepare ]; then
  mkdir -p "$prefix"
  wine wineboot -i </dev/null
  # Every process of the prefix's first start has ended and written it out.
  wineserver -w
  exit 0
fi
if [ ! -f "$1" ]; then
  echo "no $1: make windows-test-build"
  exit 77
fi
exec wine "$@" </dev/null
