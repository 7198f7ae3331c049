#!/bin/sh
# Formats the manual page as plain UTF-8 text with every groff warning on:
# any warning fails, and so do Japanese texts that did not survive the
# encoding step. Skips (status 77) where groff is not installed.
# Usage: check_manual.sh MAN_PAGE
set -eu
page=$1

for tool in groff preconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool not found; install groff-base to check the manual page"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
groff -k -man -Tutf8 -ww -P-cbou "$page" >"$scratch/out" 2>"$scratch/err" || status=$?
if [ "$status" -ne 0 ] || [ -s "$scratch/err" ]; then
  echo "FAIL: groff exited with $status and said:" >&2
  cat "$scratch/err" >&2
  exit 1
fi

for text in 'ze [/Lcount] [/M] [/T] [/F]' 'あなたのねばり勝ち' 'MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。' \
  '◆ ま た ね ◆' 'MDELAY' 'EXIT STATUS'; do
  grep -qF -- "$text" "$scratch/out" || {
    echo "FAIL: the formatted page lacks \"$text\"" >&2
    exit 1
  }
done
echo "ok: $page formats without warnings"
