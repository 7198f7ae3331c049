#!/bin/sh
# The README's pictures: captures the real program's screens with the
# ze_screenshots tool of BUILD_DIR, then renders each to OUTPUT_DIR/NAME.png.
# The dumps stay in BUILD_DIR/screens.
#
# Usage: make_screenshots.sh BUILD_DIR OUTPUT_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUTPUT_DIR" >&2; exit 2; }
build=$1
out=$2
here=$(dirname "$0")
# Debian's python3-pil belongs to the system interpreter, which a python3
# earlier on PATH (pyenv, a virtualenv) may not see.
if [ -z "${PYTHON:-}" ]; then
  if [ -x /usr/bin/python3 ]; then PYTHON=/usr/bin/python3; else PYTHON=python3; fi
fi

mkdir -p "$build/screens" "$out"
"$build/tools/screenshots/ze_screenshots" "$build/screens" >/dev/null
for dump in "$build"/screens/*.json; do
  name=$(basename "$dump" .json)
  "$PYTHON" "$here/render.py" "$dump" "$out/$name.png"
  echo "$out/$name.png"
done
