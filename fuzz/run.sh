#!/bin/sh
# Runs every libFuzzer program of a fuzz build for a bounded time each.
#   fuzz/run.sh BUILD_DIR SECONDS
# Each starts from its stored inputs (fuzz/corpus/<target>/) and keeps what it
# finds in BUILD_DIR/fuzz/work/<target>/, so the stored corpus changes only by
# hand. A failing input is written to BUILD_DIR/fuzz/failures/; it belongs in
# fuzz/corpus/<target>/ once the fault is fixed. Exits non-zero if any target
# failed.
set -u
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
failures="$build/fuzz/failures"
mkdir -p "$failures"
status=0
for target in input_translation options output_conversion; do
  program="$build/fuzz/ze_fuzz_$target"
  work="$build/fuzz/work/$target"
  log="$build/fuzz/$target.log"
  mkdir -p "$work"
  dict=""
  [ -f "$here/$target.dict" ] && dict="-dict=$here/$target.dict"
  printf '%-20s %ss ... ' "$target" "$seconds"
  touch "$work.started"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$program" -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$failures/$target-" $dict \
      "$work" "$here/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "clean, $runs runs"
  else
    echo "FAILED (log: $log)"
    grep -E 'property violated|ERROR:|SUMMARY:' "$log" | head -5
    find "$failures" -type f -newer "$work.started" | sed 's|^|  failing input: |'
    status=1
  fi
done
exit $status
