#!/bin/sh
# Runs the benchmarks of a build directory and prints their table, headed by
# what the figures were measured on: the machine's load and the state of the
# terminal layer they go through.
#   bench/run.sh BUILD_DIR [ze_bench options]
set -e
build=${1:?usage: bench/run.sh BUILD_DIR [options]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
echo "ze benchmarks: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v git >/dev/null 2>&1 && git -C "$root" rev-parse >/dev/null 2>&1; then
  for part in "terminal layer:src/platform/unix/terminal_platform.cpp" "delay:src/platform/sleeping_delay.cpp"; do
    file=${part#*:}
    state=$(git -C "$root" log -1 --format='%h %s' -- "$file")
    if ! git -C "$root" diff --quiet -- "$file"; then state="$state (with uncommitted changes)"; fi
    echo "${part%%:*}: $file at $state"
  done
fi
# What start-up and memory depend on: the shared libraries ze loads.
if command -v ldd >/dev/null 2>&1; then
  libs=$(ldd "$build/ze" 2>/dev/null | awk '/=>/ {print $1}' | paste -sd' ' -)
  echo "ze loads: ${libs:-no shared libraries}"
fi
for option in "$@"; do
  case $option in
    --static=*) echo "static build: ${option#--static=}, $(wc -c <"${option#--static=}") bytes" ;;
  esac
done
echo
"$build/bench/ze_bench" "$@"
