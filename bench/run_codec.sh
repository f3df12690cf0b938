#!/usr/bin/env bash
# Builds and runs the bridge codec benchmark and prints the table of medians at the end.
#   bench/run_codec.sh [repetitions]     (default 9)
# Uses the build folder build/bench (configured here if missing). The cases of all forms run
# interleaved in random order, so that a change of the machine's load falls on all of them.
# Further arguments go to Google Benchmark, e.g. --benchmark_filter=ListEntries.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
reps="${1:-9}"
shift $(( $# < 1 ? $# : 1 ))
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" -DHOURBEACON_BUILD_GTKHOST=OFF -DHOURBEACON_BUILD_PAGES=OFF
fi
cmake --build "$build" -j1 --target hourbeacon_codec_bench
echo "load: $(uptime)"
"$build/bench/hourbeacon_codec_bench" --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@"
echo "load: $(uptime)"
