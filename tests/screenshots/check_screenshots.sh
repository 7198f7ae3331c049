#!/bin/sh
# The README's pictures made the way make screenshots makes them, into a
# folder of the build: every picture comes out, a PNG of the size of the one
# in the README.
#   check_screenshots.sh BUILD_DIR OUT_DIR README_PICTURES_DIR
# Exit 77 (skipped) where Pillow is missing.
set -u
build=$1 out=$2 pictures=$3
here=$(dirname "$0")
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import PIL' 2>/dev/null || { echo "python3-pil not installed: skipped"; exit 77; }
fail() {
  echo "FAIL: $*"
  exit 1
}
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

rm -rf "$out"
PYTHON=$python sh "$here/../../tools/screenshots/make_screenshots.sh" "$build" "$out" || fail "make_screenshots.sh"
for name in settings game result goodbye; do
  made=$out/$name.png
  [ -f "$made" ] || fail "no $name.png"
  [ "$(od -An -c -j1 -N3 "$made" | tr -d ' ')" = PNG ] || fail "$name.png is not a PNG"
  [ "$(png_size "$made")" = "$(png_size "$pictures/$name.png")" ] ||
    fail "$name.png is $(png_size "$made"), the README's $(png_size "$pictures/$name.png")"
done
# Only told, not failed: a change of the screens may come before its pictures.
if cmp -s "$out/settings.png" "$pictures/settings.png" && cmp -s "$out/game.png" "$pictures/game.png" &&
  cmp -s "$out/result.png" "$pictures/result.png" && cmp -s "$out/goodbye.png" "$pictures/goodbye.png"; then
  echo "the README's pictures made again in $out, byte for byte the same"
else
  echo "the README's pictures made again in $out, not the same as the README's: make screenshots"
fi
