#!/usr/bin/env bash
# Builds the .deb: a Release build without tests in build-package/ (or the folder given), then
# cpack. Install it with: apt-get install ./build-package/quillmark-converter_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-package}
"$top/scripts/setup.sh"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$dir" --parallel "$(nproc)"
cd "$dir"
cpack -G DEB
ls -l "$dir"/quillmark-converter_*.deb
