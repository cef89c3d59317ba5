#!/usr/bin/env bash
# Which lossless compression colour pages get: converts a few text-heavy documents of the shared
# corpus at 200 dpi colour, then encodes their pages again with each candidate and prints the
# median time and the mean size of a page, each against LZW.
#
# Usage: bench/tiff_compression_bench.sh   (QM_BIN_DIR: folder of Quillmark.exe; the build's
# bench folder must hold tiff_compression_bench)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
bench=${QM_BENCH_DIR:-$top/build/bench}
corpus=${QM_CORPUS:-$top/../shared/corpus}
[ -x "$bin/Quillmark.exe" ] || { echo "no converter at $bin (build first, or set QM_BIN_DIR)" >&2; exit 2; }
[ -x "$bench/tiff_compression_bench" ] || { echo "no $bench/tiff_compression_bench (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-compression.XXXXXX")
trap 'rm -rf "$work"' EXIT
tiffs=()
for doc in docx4j__Headers.docx poi__MarkAuthorsTable.doc tika__017097.docx odtest__image-text-wrap.odt; do
    [ -f "$corpus/$doc" ] || { echo "missing $corpus/$doc" >&2; exit 2; }
    QUILLMARK_COLOR=color QUILLMARK_RESOLUTION=200 "$bin/Quillmark.exe" "$corpus/$doc" "$work/${doc%.*}.tiff"
    tiffs+=("$work/${doc%.*}.tiff")
done
"$bench/tiff_compression_bench" "${tiffs[@]}"
