#!/usr/bin/env bash
# Builds the tests once more with AddressSanitizer and UBSan, in build-sanitize/, and runs them.
# ./test runs this after the plain tests (CI through it); QM_SKIP_SANITIZERS=1 leaves it out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ ! -f build-sanitize/CMakeCache.txt ]; then
  cmake -S . -B build-sanitize -G Ninja -DQUILLMARK_SANITIZE=ON -DQUILLMARK_WERROR=ON \
        -DBUILD_TESTING=ON
fi
cmake --build build-sanitize --parallel "$(nproc)"
cd build-sanitize
# A report of UBSan ends the test that caused it, as one of ASan does.
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure --parallel 2
