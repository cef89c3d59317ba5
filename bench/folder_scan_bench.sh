#!/usr/bin/env bash
# The folder walk of "Add All Word Files In Folder" against `find DIR -type f -iname '*.doc'`
# on a generated tree of 100,000 files in 5,000 folders, side by side in one run: medians, the
# ratio, and the longest time the event loop had to wait during the walk.
#
#   bench/folder_scan_bench.sh [ROUNDS]        (BUILD_DIR picks the build tree, default build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rounds=${1:-7}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target folder_scan_bench >/dev/null

tree=$(mktemp -d "${TMPDIR:-/tmp}/folder-scan-bench.XXXXXX")
trap 'rm -rf "$tree"' EXIT
"$build/bench/folder_scan_bench" --make-tree "$tree" 5000 20
"$build/bench/folder_scan_bench" --rounds "$rounds" "$tree"
