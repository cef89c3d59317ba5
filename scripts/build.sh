#!/usr/bin/env bash
# Configures (once) and builds the project into build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja "$@"
fi
cmake --build build --parallel "$(nproc)"
