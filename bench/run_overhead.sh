#!/usr/bin/env bash
# The whole conversion run (through its warm workers) against the sum of bare converter runs
# over 50 one-page documents, side by side in one run (alternating rounds, medians).
#
#   bench/run_overhead.sh [ROUNDS] [DOCUMENTS]     (BUILD_DIR picks the build tree, default build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rounds=${1:-3}
documents=${2:-50}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target run_overhead_bench >/dev/null

doc=$root/tests/conversion/data/one-page.rtf
"$build/bench/run_overhead_bench" --document "$doc" --documents "$documents" --rounds "$rounds"
