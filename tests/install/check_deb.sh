#!/bin/sh
# The Debian package, built with Debian's own tools from the sources:
#   check_deb.sh build SOURCE_DIR OUT_DIR VERSION
#     builds it into OUT_DIR, checks what it holds and that lintian finds
#     neither error nor warning;
#   check_deb.sh install OUT_DIR VERSION
#     installs it on this machine with apt, runs the game's --version from
#     /usr/games, purges it and checks that no file of it is left. Only as
#     root, and only where ze is not installed already.
# Exit 77 (skipped) where the tools or the rights are missing.
set -u
mode=${1:?usage: check_deb.sh build SOURCE_DIR OUT_DIR VERSION | install OUT_DIR VERSION}
shift
fail() {
  echo "FAIL: $*"
  exit 1
}

# The width and height of a PNG file, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

if [ "$mode" = build ]; then
  source=$1 out=$2 version=$3
  for tool in dpkg-buildpackage dh lintian rsvg-convert appstreamcli; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
  done
  # The test build shares the machine with the other tests.
  DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=2} \
    sh "$source/packaging/build_deb.sh" "$out" >"$out.log" 2>&1 ||
    { tail -n 30 "$out.log"; fail "the package did not build (log: $out.log)"; }
  deb=$(ls "$out"/ze_"$version"_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no package ze_${version}_*.deb: the changelog's version is not the program's"

  contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
  for path in /usr/games/ze /usr/share/man/man6/ze.6.gz /usr/share/applications/io.github.ze.desktop \
    /usr/share/metainfo/io.github.ze.metainfo.xml /usr/share/doc/ze/copyright /usr/share/doc/ze/changelog.gz \
    /usr/share/icons/hicolor/scalable/apps/ze.svg; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "the package lacks $path"
  done
  unpacked=$out/unpacked
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  for size in 16 32 48 64 128 256; do
    png=$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/ze.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $(png_size "$png")"
  done
  desktop=$unpacked/usr/share/applications/io.github.ze.desktop
  grep -qx 'Terminal=true' "$desktop" || fail "the desktop entry does not ask for a terminal"
  grep -q '^Categories=\(.*;\)\?Game;' "$desktop" || fail "the desktop entry is not in the games menu"
  grep -qx 'Exec=/usr/games/ze' "$desktop" || fail "the desktop entry does not start /usr/games/ze"
  [ "$("$unpacked/usr/games/ze" --version)" = "ze $version" ] || fail "the packaged ze is not $version"
  for encoding in UTF-8 Shift-JIS EUC-JP; do
    dpkg-deb -f "$deb" Description | grep -q "$encoding" || fail "the description does not name $encoding"
  done
  head -n 1 "$unpacked/usr/share/doc/ze/copyright" |
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  # ze's own licence, the root's LICENSE, word for word.
  copyright=$unpacked/usr/share/doc/ze/copyright
  awk 'BEGIN { RS = "" } /^Files: \*\n/ { print }' "$copyright" | grep -qx 'License: Expat' ||
    fail "the copyright file does not license ze's files under Expat"
  copyright_line=$(sed -n 's/^Copyright (c) \(.*\)/\1/p' "$source/LICENSE")
  awk 'BEGIN { RS = "" } /^Files: \*\n/ { print }' "$copyright" | grep -qx "Copyright: $copyright_line" ||
    fail "the copyright file's holder and years are not LICENSE's ($copyright_line)"
  awk 'BEGIN { RS = "" } /^License: Expat\n/ { sub(/^License: Expat\n/, ""); print }' "$copyright" >"$out/licence.deb"
  sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /' >"$out/licence.root"
  cmp -s "$out/licence.deb" "$out/licence.root" ||
    { diff "$out/licence.root" "$out/licence.deb"; fail "the copyright file's Expat text is not LICENSE's"; }

  # What software centres list: valid, pedantically, and tied to the desktop
  # entry and the program the package installs, for the changelog's release.
  metainfo=$unpacked/usr/share/metainfo/io.github.ze.metainfo.xml
  appstreamcli validate-tree --pedantic --no-color "$unpacked" >"$out/appstream.log" 2>&1
  status=$?
  if [ $status -ne 0 ] || grep -q '^ *[EWIP]: ' "$out/appstream.log"; then
    cat "$out/appstream.log"
    fail "appstreamcli validate-tree --pedantic on the package's files"
  fi
  grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" ||
    fail "the AppStream metadata's release is not $version"
  grep -q '<binary>ze</binary>' "$metainfo" || fail "the AppStream metadata does not provide the binary ze"

  lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian on $deb"
  echo "$deb: built, complete, lintian clean"
  exit 0
fi

[ "$mode" = install ] || fail "unknown mode $mode"
out=$1 version=$2
[ "$(id -u)" = 0 ] || { echo "not root: the package is not installed"; exit 77; }
command -v apt-get >/dev/null 2>&1 || { echo "no apt-get: skipped"; exit 77; }
if dpkg-query -W -f='${Status}' ze 2>/dev/null | grep -q 'ok installed'; then
  echo "ze is installed on this machine already: left alone, not tested"
  exit 77
fi
deb=$(ls "$out"/ze_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package in $out"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")

# Every file where the package puts one, or where dpkg keeps its notes.
places="/usr/games /usr/share/applications /usr/share/metainfo /usr/share/icons/hicolor /usr/share/man/man6 /usr/share/doc /etc /var/lib/dpkg/info"
listing() {
  # shellcheck disable=SC2086
  find $places 2>/dev/null | grep -v '/icon-theme\.cache$' | sort
}
before=$(mktemp) after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT
listing >"$before"
apt() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" >"$out/apt.log" 2>&1 ||
    { tail -n 20 "$out/apt.log"; return 1; }
}
apt install "$deb" || fail "apt-get install $deb"
answer=$(/usr/games/ze --version 2>&1)
apt remove --purge ze || fail "apt-get remove --purge ze"
[ "$answer" = "ze $version" ] || fail "/usr/games/ze --version answered: $answer"
listing >"$after"
if ! cmp -s "$before" "$after"; then
  diff "$before" "$after"
  fail "the purged package left files behind or took others"
fi
echo "installed with apt, /usr/games/ze --version answered, purged without a trace"
