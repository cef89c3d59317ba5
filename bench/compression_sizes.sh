#!/usr/bin/env bash
# The --compression choices on the 16 short corpus documents of bench/batch_benchmark.sh: output
# size and batch time of each (median of ROUNDS runs, 3 by default) against today's default,
# and whether tiffinfo, tiffcp and ImageMagick read every file.
#   bench/compression_sizes.sh [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
batch=$top/build/bin/quillmark-batch
corpus=${QM_CORPUS:-$top/../shared/corpus}
rounds=${1:-3}
small=(mammoth__strict-format.docx poi__60316.dotx docx4j__EMF.docx
       tika__testRTFWord2010CzechCharacters.rtf pandoc__trackedChanges.odt
       docx4j__PDF_list_items.docx tika__testRTFVarious.rtf tika__testODFwithOOo3.odt
       poi__45690.docm pandoc__pageref.docx docx4j__ArialUnicodeMS.docx poi__form_footnotes.docx
       odtest__file-sample_100kB.odt poi__word2.doc tika__memo.docx pandoc__tables.rtf)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-compression.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for doc in "${small[@]}"; do cp "$corpus/$doc" "$work/in/$doc"; done

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-16s %-10s %10s %7s %8s %6s %s\n' colour compression bytes size seconds time readers
for setting in "color default" "color lzw" "color jpeg" "color jpeg:50" "color packbits" \
               "color none" "gray default" "gray lzw" "gray jpeg" "bw default" "bw g3" \
               "bw lzw" "bw none"; do
    read -r color compression <<<"$setting"
    args=(--color "$color")
    [ "$compression" = default ] || args+=(--compression "$compression")
    times=()
    for ((r = 0; r < rounds; r++)); do
        rm -rf "$work/out"
        start=$(date +%s.%N)
        "$batch" -q "${args[@]}" -o "$work/out" "$work/in" 2>/dev/null || true  # one is refused
        times+=("$(echo "$(date +%s.%N) - $start" | bc)")
    done
    seconds=$(printf '%s\n' "${times[@]}" | median)
    bytes=$(du -cb "$work"/out/*.tiff | tail -1 | cut -f1)
    readers=ok
    for f in "$work"/out/*.tiff; do
        tiffinfo -D "$f" >/dev/null 2>"$work/err" && ! grep -qi error "$work/err" || readers="tiffinfo fails on $f"
        tiffcp "$f" "$work/copy.tiff" 2>/dev/null || readers="tiffcp fails on $f"
        identify "$f" >/dev/null 2>&1 || readers="ImageMagick fails on $f"
    done
    if [ "$compression" = default ]; then base_bytes=$bytes; base_seconds=$seconds; fi
    printf '%-16s %-10s %10s %6.2fx %8.2f %5.2fx %s\n' "$color" "$compression" "$bytes" \
        "$(echo "$bytes / $base_bytes" | bc -l)" "$seconds" "$(echo "$seconds / $base_seconds" | bc -l)" "$readers"
done
