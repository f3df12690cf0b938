#!/usr/bin/env bash
# Builds and runs the storage benchmarks and prints the table of medians at the end.
#   bench/run_storage.sh [sizes] [repetitions]     (defaults: 10000,100000,1000000 and 5)
# Uses the build folder build/bench (configured here if missing); generated databases are kept
# in build/bench/bench-data and reused by later runs. Further arguments go to Google Benchmark,
# e.g. --benchmark_filter=ListProjects.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
sizes="${1:-10000,100000,1000000}"
reps="${2:-5}"
shift $(( $# < 2 ? $# : 2 ))
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" -DHOURBEACON_BUILD_GTKHOST=OFF -DHOURBEACON_BUILD_PAGES=OFF
fi
cmake --build "$build" -j1 --target hourbeacon_bench
exec "$build/bench/hourbeacon_bench" --sizes="$sizes" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@"
