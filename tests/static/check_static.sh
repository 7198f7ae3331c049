#!/bin/sh
# The program built with no shared library: an executable of its own (no
# program interpreter, no dynamic section, not position-independent, so that
# nothing relocates it at start), that opens no file at all from its start to
# its end, under every locale it knows and with its clock read, so that it runs the same on any
# x86-64 Linux, glibc or musl, whatever is installed there.
#   check_static.sh ZE
# Exit 77 (skipped) without strace.
set -u
ze=${1:?usage: check_static.sh ZE}
failed=0

headers=$(readelf -lhW "$ze") || exit 1
case $headers in
  *INTERP*) echo "FAIL: $ze asks for a program interpreter"; failed=1 ;;
esac
case $headers in
  *"Type:"*EXEC*) ;;
  *) echo "FAIL: $ze is not a plain executable (static-pie?)"; failed=1 ;;
esac
if readelf -dW "$ze" | grep -q NEEDED; then
  echo "FAIL: $ze needs shared libraries:"
  readelf -dW "$ze" | grep NEEDED
  failed=1
fi
case $("$ze" --version) in
  "ze "*) ;;
  *) echo "FAIL: $ze --version does not answer"; failed=1 ;;
esac

if ! command -v strace >/dev/null 2>&1; then
  echo "strace not installed: the files opened are not checked"
  [ $failed = 0 ] && exit 77
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Run once with the clock read, by the calibration: the time of day must not
# bring in the time-zone file. (Without TZ, as env -i leaves it, the C
# library's local time would read /etc/localtime.)
for run in C.UTF-8: ja_JP.UTF-8:/L10 ja_JP.UTF-8:--help ja_JP.SJIS:/L10 ja_JP.SJIS:--help \
  ja_JP.eucJP:/L10 ja_JP.eucJP:--help C:/L10 C:--help C.UTF-8:/L10 C.UTF-8:--help; do
  locale=${run%%:*}
  arguments=${run#*:}
  # With its input at its end the game runs from its start to its end.
  env -i LANG=$locale TERM=xterm-256color COLORTERM=truecolor \
    strace -f -qq -e trace=open,openat,openat2,creat -o "$log" "$ze" $arguments \
    </dev/null >/dev/null 2>&1
  opened=$(sed -n 's/.*open[a-z0-9]*([^"]*"\([^"]*\)".*/\1/p' "$log")
  if [ -n "$opened" ]; then
    echo "FAIL: LANG=$locale ze $arguments opened:"
    printf '  %s\n' $opened
    failed=1
  fi
done
[ $failed = 0 ] && echo "static: no interpreter, no shared library, no file opened"
exit $failed
