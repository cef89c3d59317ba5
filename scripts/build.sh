#!/usr/bin/env bash
# Configures (once) and builds the project into build/, with the tests, and with warnings as
# errors as CI wants them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ ! -f build/CMakeCache.txt ] || ! grep -q '^QUILLMARK_WERROR:BOOL=ON$' build/CMakeCache.txt \
   || ! grep -q '^BUILD_TESTING:BOOL=ON$' build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja -DQUILLMARK_WERROR=ON -DBUILD_TESTING=ON "$@"
fi
cmake --build build --parallel "$(nproc)"
