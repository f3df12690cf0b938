#!/usr/bin/env bash
# Builds and runs the report benchmarks (PDF of 10,000 entries, the largest PDF under the cap
# with its memory peak, CSV writing of 100,000 entries) in the build folder build/bench.
#   bench/run_report.sh [repetitions] [Google Benchmark flags]     (default 5 repetitions)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
reps="${1:-5}"
shift $(( $# < 1 ? $# : 1 ))
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" -DHOURBEACON_BUILD_GTKHOST=OFF -DHOURBEACON_BUILD_PAGES=OFF
fi
cmake --build "$build" -j1 --target hourbeacon_report_bench
exec env TZ="${TZ:-Europe/Berlin}" "$build/bench/hourbeacon_report_bench" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true "$@"
