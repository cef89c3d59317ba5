#!/usr/bin/env bash
# The whole conversion run against the sum of bare converter runs over 50 one-page documents,
# side by side in one run (alternating rounds, medians): once with the real converter and
# LibreOffice, once with the tests' fake converter, which shows the run's own cost alone.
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
cmake --build "$build" --target run_overhead_bench fake_converter >/dev/null

doc=$root/tests/conversion/data/one-page.rtf
echo "== real converter =="
"$build/bench/run_overhead_bench" --document "$doc" --documents "$documents" --rounds "$rounds"
echo "== fake converter (writes its output at once) =="
"$build/bench/run_overhead_bench" --document "$doc" --documents "$documents" --rounds "$rounds" \
  --converter "$build/tests/fake_converter"
