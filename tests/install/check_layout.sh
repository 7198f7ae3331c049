#!/bin/sh
# Installs the build into a scratch prefix, once with --prefix and once staged
# under DESTDIR, and checks that the program and its manual page land where
# the install directories say, unchanged.
# Usage: check_layout.sh CMAKE BUILD_DIR ZE_BINARY MAN_PAGE BINDIR MANDIR
set -eu
cmake=$1 build=$2 binary=$3 page=$4 bindir=$5 mandir=$6

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Where an install directory ends up: relative ones under the prefix,
# absolute ones as they stand; both under the staging root.
place() { # root prefix dir
  case $3 in
    /*) echo "$1$3" ;;
    *) echo "$1$2/$3" ;;
  esac
}

check() { # root prefix
  program=$(place "$1" "$2" "$bindir")/ze
  manual=$(place "$1" "$2" "$mandir")/man6/ze.6
  [ -f "$program" ] || fail "no program at $program"
  [ -x "$program" ] || fail "$program is not executable"
  cmp -s "$binary" "$program" || fail "$program differs from $binary"
  [ -f "$manual" ] || fail "no manual page at $manual"
  cmp -s "$page" "$manual" || fail "$manual differs from $page"
  echo "ok: $program"
  echo "ok: $manual"
}

# An absolute install directory would put files outside the scratch area
# unless they are staged.
if [ "${bindir#/}" = "$bindir" ] && [ "${mandir#/}" = "$mandir" ]; then
  "$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
  check "" "$scratch/prefix"
fi

DESTDIR="$scratch/stage" "$cmake" --install "$build" --prefix /usr/local >/dev/null
check "$scratch/stage" /usr/local
