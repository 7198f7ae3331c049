#!/bin/sh
# Constants the terminal code shares are written in one place only, so that
# the code that turns a mode on and the code that turns it off, or the
# machines that stand a mark for what they cannot show, never part ways.
#   check_single_definitions.sh TOP
top=$1
cd "$top/src" || exit 1
failed=0
# Fixed strings as they stand in the C++ source.
for literal in '?1000h' '?1000l' '?1006h' '?1006l' '\x81\xAC' '\xA2\xAE' '0x81AC;'; do
  files=$(grep -rlF -- "$literal" .)
  count=$(grep -rF -- "$literal" . | wc -l)
  if [ "$count" -ne 1 ]; then
    echo "FAIL: $literal is written $count times:" $files
    failed=1
  fi
done
exit $failed
