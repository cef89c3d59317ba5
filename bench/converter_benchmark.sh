#!/usr/bin/env bash
# Speed and memory of Quillmark.exe against the pipeline a user would otherwise run:
#   soffice --headless --convert-to pdf, then Ghostscript at the same resolution
#   (tiff24nc with LZW for colour, tiffg4 for black and white).
# Both run side by side, alternating, on a fixed set of documents from the shared corpus; each
# pair is timed RUNS times and the medians compared. Prints per document the wall times, the
# ratio (converter / pipeline; below 1 is faster) and peak memory, then the median ratio and the
# converter's peak memory on a long document against a 10-page one.
#
# Last, the cost of the library's look at each document's content before the engine sees it
# (build/bench/content_check_bench), against the converter's time for the shortest document.
#
# Usage: bench/converter_benchmark.sh [runs]   (QM_BIN_DIR: folder of Quillmark.exe)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
corpus=${QM_CORPUS:-$top/../shared/corpus}
runs=${1:-3}
converter=$bin/Quillmark.exe
for tool in soffice gs /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 2; }
done
[ -x "$converter" ] || { echo "no converter at $converter (build first, or set QM_BIN_DIR)" >&2; exit 2; }

# One-page documents first, then mid-sized, then long ones (10 and 100+ pages named below).
docs=(mammoth__strict-format.docx poi__60316.dotx tika__testRTFVarious.rtf docx4j__EMF.docx
      docx4j__Headers.docx poi__MarkAuthorsTable.doc odtest__170KB.docx docx4j__Docx4j_Russian.docx
      tika__017097.docx wvWareNet__section3.doc odtest__SampleDOCFile_1000kb.doc)
ten_pages=poi__MarkAuthorsTable.doc
long_doc=odtest__SampleDOCFile_1000kb.doc
bw_docs=(poi__60316.dotx docx4j__Headers.docx wvWareNet__section3.doc)

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/cache"
export TMPDIR="$work/tmp" XDG_CACHE_HOME="$work/cache"
profile="file://$work/soffice-profile"

# "seconds kilobytes" of one command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2>&1 || echo "failed: $*" >&2
    cat "$work/time"
}

ours() {  # document, colour
    QUILLMARK_COLOR=$2 measure "$converter" "$1" "$work/ours.tiff"
}

pipeline() {  # document, ghostscript device
    local name
    name=$(basename "${1%.*}")
    local a b
    a=$(measure soffice -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work" "$1")
    local extra=()
    [ "$2" = tiff24nc ] && extra=(-sCompression=lzw)
    b=$(measure gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE="$2" "${extra[@]}" -r200 \
        -o "$work/theirs.tiff" "$work/$name.pdf")
    rm -f "$work/$name.pdf"
    read -r ta ma <<< "$a"
    read -r tb mb <<< "$b"
    awk -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" \
        'BEGIN { printf "%.2f %d\n", ta + tb, (ma > mb ? ma : mb) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm both up once: the first start of each pays for caches that a user has warm.
ours "$corpus/${docs[0]}" color > /dev/null
pipeline "$corpus/${docs[0]}" tiff24nc > /dev/null

compare_set() {  # colour, device, documents...
    local colour=$1 device=$2
    shift 2
    printf '%-36s %6s %9s %9s %7s %10s %10s\n' document pages ours_s pipe_s ratio ours_MB pipe_MB
    : > "$work/ratios"
    for doc in "$@"; do
        local path="$corpus/$doc" o_t=() o_m=() p_t=() p_m=()
        [ -f "$path" ] || { echo "missing $path" >&2; continue; }
        for _ in $(seq "$runs"); do
            read -r t m <<< "$(ours "$path" "$colour")"; o_t+=("$t"); o_m+=("$m")
            read -r t m <<< "$(pipeline "$path" "$device")"; p_t+=("$t"); p_m+=("$m")
        done
        local pages ot pt om pm ratio
        pages=$(tiffinfo "$work/ours.tiff" 2> /dev/null | grep -c 'Image Width')
        ot=$(printf '%s\n' "${o_t[@]}" | median)
        pt=$(printf '%s\n' "${p_t[@]}" | median)
        om=$(printf '%s\n' "${o_m[@]}" | sort -g | tail -1)
        pm=$(printf '%s\n' "${p_m[@]}" | sort -g | tail -1)
        ratio=$(awk -v a="$ot" -v b="$pt" 'BEGIN { printf "%.2f", a / b }')
        echo "$ratio" >> "$work/ratios"
        echo "$doc $om" >> "$work/memory"
        printf '%-36s %6s %9.2f %9.2f %7s %10.0f %10.0f\n' "${doc:0:36}" "$pages" "$ot" "$pt" "$ratio" \
            "$(awk -v k="$om" 'BEGIN { print k / 1024 }')" "$(awk -v k="$pm" 'BEGIN { print k / 1024 }')"
    done
    echo "median ratio: $(median < "$work/ratios")"
}

echo "== 200 dpi colour (pipeline: soffice pdf + gs tiff24nc LZW), $runs runs each, medians"
: > "$work/memory"
compare_set color tiff24nc "${docs[@]}"
ten_kb=$(awk -v d="$ten_pages" '$1 == d { print $2 }' "$work/memory")
long_kb=$(awk -v d="$long_doc" '$1 == d { print $2 }' "$work/memory")
echo "converter peak memory: $((long_kb / 1024)) MB on $long_doc, $((ten_kb / 1024)) MB on $ten_pages," \
     "ratio $(awk -v a="$long_kb" -v b="$ten_kb" 'BEGIN { printf "%.2f", a / b }')"
echo
echo "== 200 dpi black and white (pipeline: soffice pdf + gs tiffg4)"
compare_set bw tiffg4 "${bw_docs[@]}"
echo
echo "== the converter's confinement (network namespace, Landlock, the filter on Unix sockets)"
cost=${QM_BENCH_DIR:-$(dirname "$bin")/bench}/confinement_cost
if [ -x "$cost" ]; then "$cost" 200; else echo "no $cost (build the target confinement_cost)"; fi

echo
echo "== content check before the engine, every corpus document, 20 runs each, medians"
check_bench=${QM_BENCH_DIR:-$(dirname "$bin")/bench}/content_check_bench
if [ -x "$check_bench" ]; then
    find -L "$corpus" -maxdepth 1 -type f ! -name '.*' ! -name '*.tsv' ! -name '*.md' -print0 |
        sort -z | xargs -0 "$check_bench" 20 > "$work/check"
    grep -v '^content check' "$work/check" | sort -k2 -g | tail -5
    tail -1 "$work/check"
    shortest=$(printf '%s\n' "$(ours "$corpus/${docs[0]}" color)" | awk '{ print $1 * 1000 }')
    check_ms=$(tail -1 "$work/check" | sed 's/.*median \([0-9.]*\) ms.*/\1/')
    echo "median check against converting ${docs[0]} once (${shortest} ms):" \
         "$(awk -v a="$check_ms" -v b="$shortest" 'BEGIN { printf "%.4f%%", 100 * a / b }')"
else
    echo "no $check_bench (build the benchmarks)"
fi
