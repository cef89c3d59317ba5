#!/usr/bin/env bash
# The whole conversion run (through its warm workers) against the bare converter once per
# document and against the batch command, side by side in one run (alternating rounds, medians):
# over 50 copies of a one-page document, or over every document of a folder.
#
#   bench/run_overhead.sh [ROUNDS] [DOCUMENTS | FOLDER]   (BUILD_DIR picks the build tree, default build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rounds=${1:-3}
what=${2:-50}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target run_overhead_bench quillmark_batch quillmark_exe >/dev/null

if [[ -d $what ]]; then
  "$build/bench/run_overhead_bench" --folder "$what" --rounds "$rounds" --batch "$build/bin/quillmark-batch"
else
  doc=$root/tests/conversion/data/one-page.rtf
  "$build/bench/run_overhead_bench" --document "$doc" --documents "$what" --rounds "$rounds" \
    --batch "$build/bin/quillmark-batch"
fi
