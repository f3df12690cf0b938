#!/usr/bin/env bash
# Builds and runs the sync benchmarks (first sync, one change end to end, journal bytes, calls
# with sync on and off).
#   bench/run_sync.sh [entries] [repetitions]     (defaults: 100000 and 3)
# Uses the build folder build/bench like run_storage.sh; the generated database is kept in
# build/bench/bench-data and reused. Further arguments go to Google Benchmark.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
entries="${1:-100000}"
reps="${2:-3}"
shift $(( $# < 2 ? $# : 2 ))
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" -DHOURBEACON_BUILD_GTKHOST=OFF -DHOURBEACON_BUILD_PAGES=OFF
fi
cmake --build "$build" -j1 --target hourbeacon_sync_bench
exec "$build/bench/hourbeacon_sync_bench" --entries="$entries" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@"
