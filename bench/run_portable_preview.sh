#!/usr/bin/env bash
# Builds and runs the portable preview benchmark under /usr/bin/time -v.
#   bench/run_portable_preview.sh [MiB, default 1023]
# The generated document stays in build/dev/bench-data/preview and is reused by later runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/dev"
cmake --build "$build" --target hourbeacon_portable_preview_bench
exec /usr/bin/time -v "$build/bench/hourbeacon_portable_preview_bench" "${1:-1023}"
