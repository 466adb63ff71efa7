#!/usr/bin/env bash
# Configures (once) and builds into build/: everything, or only the targets named. With --quiet
# the configure and build output goes to build/build.log and is shown only when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quiet=0
if [ "${1:-}" = "--quiet" ]; then
  quiet=1
  shift
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
log="$root/build/build.log"

# Runs a step, its output on standard error, or into the log with --quiet.
step() {
  if [ "$quiet" = 0 ]; then
    "$@" >&2
    return
  fi
  if ! "$@" >>"$log" 2>&1; then
    echo "$(basename "$0"): failed: $*; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

"$root/scripts/deps.sh"
mkdir -p "$root/build"
[ "$quiet" = 0 ] || : >"$log"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  # deps.sh installed the benchmarks' libraries: every benchmark is built, or the configure says why.
  step cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMSN_BENCH=ON
fi
step cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
