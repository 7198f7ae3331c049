#!/bin/sh
# make dist twice, from two fresh clones of the same commit in two folders of
# different names, whose files bear different times, built side by side: every
# release file must come out byte for byte the same. Where one differs, says
# which and where (cmp -l, and diffoscope where it is installed).
#   check_reproducible.sh SOURCE_DIR WORK_DIR
# The commit is HEAD, or HEAD with the working tree's changes to tracked
# files where there are any (git stash create), so that what is tested is
# what is being changed. JOBS (default: the processors) is shared out
# between the two builds. Exit 77 (skipped) outside a git checkout.
set -u
source=$(cd "${1:?usage: check_reproducible.sh SOURCE_DIR WORK_DIR}" && pwd)
work=${2:?usage: check_reproducible.sh SOURCE_DIR WORK_DIR}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
half=$(( jobs > 3 ? jobs / 2 : 2 ))
# The make that started the test is not the one that builds here.
unset MAKEFLAGS MFLAGS MAKELEVEL

if ! git -C "$source" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: skipped"
  exit 77
fi
rev=$(git -C "$source" stash create 2>/dev/null)
[ -n "$rev" ] || rev=$(git -C "$source" rev-parse HEAD) || exit 1
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
one=$work/first/ze
two=$work/second-clone-elsewhere/src/ze
for clone in "$one" "$two"; do
  mkdir -p "$(dirname "$clone")"
  # A local clone links the objects, the stash's commit among them.
  git clone -q "$source" "$clone" && git -C "$clone" checkout -q --detach "$rev" || exit 1
done
# The second clone's files bear a time of long ago.
find "$two" -path "$two/.git" -prune -o -exec touch -h -d '2001-02-03 04:05:06' {} + || exit 1
# The page's npm packages, pinned by the lockfile, taken as they are installed
# here rather than fetched twice.
if [ -f "$source/node_modules/.package-lock.json" ]; then
  for clone in "$one" "$two"; do
    cp -a "$source/node_modules" "$clone/" && touch "$clone/node_modules/.package-lock.json" || exit 1
  done
fi

start=$(date +%s)
( cd "$one" && make dist JOBS=$half >"$work/first.log" 2>&1; echo $? >"$work/first.rc" ) &
( cd "$two" && make dist JOBS=$half >"$work/second.log" 2>&1; echo $? >"$work/second.rc" ) &
wait
echo "two make dist side by side: $(( $(date +%s) - start )) s"
failed=0
for run in first second; do
  if [ "$(cat "$work/$run.rc")" != 0 ]; then
    echo "FAIL: make dist in the $run clone failed:"
    tail -n 40 "$work/$run.log"
    failed=1
  fi
done
[ $failed = 0 ] || exit 1

a=$one/build-dist
b=$two/build-dist
names=$( (ls "$a"; ls "$b") | LC_ALL=C sort -u)
for name in $names; do
  if [ ! -f "$a/$name" ] || [ ! -f "$b/$name" ]; then
    echo "FAIL: $name is made by one run only"
    failed=1
  elif ! cmp -s "$a/$name" "$b/$name"; then
    echo "FAIL: $name differs ($(cmp -l "$a/$name" "$b/$name" 2>/dev/null | wc -l) bytes; first offsets, octal bytes):"
    cmp -l "$a/$name" "$b/$name" 2>&1 | head -n 10
    if command -v diffoscope >/dev/null 2>&1; then
      diffoscope --text - --max-report-size 20000 "$a/$name" "$b/$name" 2>/dev/null | cut -c1-160 | head -n 80
    fi
    failed=1
  fi
  # No file tells where it was built.
  for clone in "$one" "$two"; do
    if [ -f "$clone/build-dist/$name" ] && grep -q -a -F "$clone" "$clone/build-dist/$name"; then
      echo "FAIL: $name holds the name of its build folder $clone"
      failed=1
    fi
  done
done
if ! (cd "$a" && sha256sum --quiet -c SHA256SUMS); then
  echo "FAIL: SHA256SUMS does not check"
  failed=1
fi
[ $failed = 0 ] && echo "reproducible: $(echo $names | wc -w) files the same from both clones"
[ $failed = 0 ] && rm -rf "$work"
exit $failed
