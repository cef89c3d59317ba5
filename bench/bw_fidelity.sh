#!/usr/bin/env bash
# What black-and-white pages keep of the colour page, ours against the fixed threshold and
# against what users would otherwise run (LibreOffice's PDF export, then Ghostscript's tiffg4).
#
# For every page of the shipped samples, corpus documents with tables, borders, shading, charts
# and images, and a few text-only ones, at 200 dpi and at fax fine (204x196):
#   edges   the colour page's edge pixels (something is drawn on the pixel, and the lightness
#           changes by 32 of 255 or more across it or down it; bench/bw_fidelity.cpp)
#   auto    share of them with a black pixel within one pixel in our default black and white
#   thresh  the same for QUILLMARK_BW=threshold (the fixed threshold at mid-grey of before)
#   gs      the same for Ghostscript's tiffg4 of LibreOffice's PDF, against Ghostscript's own
#           colour rendering of that PDF at the same resolution (tiff24nc, anti-aliased as our
#           engine paints: without it the colour page would have no soft edges to lose)
#   differ  pixels that differ between auto and thresh, in % of thresh's black pixels (on
#           text-only pages: how far our glyphs are from the threshold's)
# Then per document the Group 4 sizes of auto and thresh, and at the end the totals, the pages
# that keep less than Ghostscript's or than the threshold's, and the conversion time of auto
# against thresh (Quillmark.exe, ROUNDS rounds in turns, medians of the rounds' totals).
# Targets: every page keeps at least as much as gs; auto at least as much as thresh; differ
# near zero on text pages; Group 4 at most 1.5 times thresh; time at most 1.10 times thresh.
#
# Usage: bench/bw_fidelity.sh   (QM_BIN_DIR: folder of Quillmark.exe; QM_CORPUS: the corpus
#        folder, ../shared/corpus by default; ROUNDS, 3 by default; KEEP: a folder to keep the
#        TIFFs in)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
measure=$(dirname "$bin")/bench/bw_fidelity
corpus=${QM_CORPUS:-}
for candidate in "$top/../shared/corpus" "$top/../../shared/corpus"; do
    [ -n "$corpus" ] || { [ -d "$candidate" ] && corpus=$candidate; }
done
[ -d "$corpus" ] || { echo "no corpus folder (set QM_CORPUS)" >&2; exit 2; }
converter=$bin/Quillmark.exe
rounds=${ROUNDS:-3}
[ -x "$converter" ] || { echo "no converter at $converter (build first, or set QM_BIN_DIR)" >&2; exit 2; }
[ -x "$measure" ] || { echo "no $measure (build the target bw_fidelity)" >&2; exit 2; }
for tool in soffice gs tiffinfo; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/packages.txt)" >&2; exit 2; }
done

work=${KEEP:-}
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-bw.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/tmp" "$work/pdf"

text_only=(docx4j__word-Symbols.docx poi__cap.stanford.edu_viewbiosketch_m_maciver.doc
           tika__testException1.doc docx4j__PDF_list_items.docx poi__TestChineseProperties.doc)
docs=("$top"/shipped/Samples/*)
for name in docx4j__chart.docx tika__testWORD_various.docx docx4j__EMF.docx docx4j__Headers.docx \
            docx4j__arabic_align.docx docx4j__word-sample-docx.docx docx4j__word-tables.docx \
            odtest__170KB.docx odtest__file-sample_100kB.odt odtest__image-text-wrap.odt \
            pandoc__table_header_rowspan.docx poi__45690.docm poi__60316.dotx \
            poi__form_footnotes.docx tika__2pic.docx tika__memo.docx tika__testODFwithOOo3.odt \
            tika__testRTFVarious.rtf pandoc__tables.rtf poi__MarkAuthorsTable.doc \
            tika__testWORDML_tableInsideParagraph.doc docx4j__Docx4j_Russian.docx \
            poi__au.edu.utas_International-Travel-Approval-Request-Form.doc "${text_only[@]}"; do
    docs+=("$corpus/$name")
done

# quillmark DOC OUT [VAR=VALUE...]: Quillmark.exe with only the given settings.
quillmark() {
    local doc=$1 out=$2
    shift 2
    env -u QUILLMARK_FAX -u QUILLMARK_COLOR -u QUILLMARK_RESOLUTION -u QUILLMARK_BW \
        TMPDIR="$work/tmp" "$@" "$converter" "$doc" "$out"
}

is_text_only() {
    local name
    for name in "${text_only[@]}"; do [ "$1" = "$name" ] && return 0; done
    return 1
}

echo "LibreOffice's PDF export of ${#docs[@]} documents ..."
soffice --headless -env:UserInstallation=file://"$work/lo-profile" --convert-to pdf \
    --outdir "$work/pdf" "${docs[@]}" > /dev/null 2>&1

summary=$work/summary.txt
: > "$summary"
for res in 200x200 204x196; do
    echo
    echo "== $res dpi =="
    printf '%-44s %4s %8s %7s %7s %7s %7s\n' document page edges auto thresh gs differ
    for doc in "${docs[@]}"; do
        name=$(basename "$doc")
        base=$work/${name%.*}-$res
        quillmark "$doc" "$base-colour.tiff" QUILLMARK_RESOLUTION=$res QUILLMARK_COLOR=color || continue
        quillmark "$doc" "$base-auto.tiff" QUILLMARK_RESOLUTION=$res QUILLMARK_COLOR=bw || continue
        quillmark "$doc" "$base-thresh.tiff" QUILLMARK_RESOLUTION=$res QUILLMARK_COLOR=bw \
            QUILLMARK_BW=threshold || continue
        pdf=$work/pdf/${name%.*}.pdf
        gs_ok=0
        if [ -f "$pdf" ]; then
            gs -q -dNOPAUSE -dBATCH -dSAFER -r$res -sDEVICE=tiff24nc -sCompression=lzw \
                -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
                -sOutputFile="$base-gs-colour.tiff" "$pdf" &&
                gs -q -dNOPAUSE -dBATCH -dSAFER -r$res -sDEVICE=tiffg4 \
                    -sOutputFile="$base-gs.tiff" "$pdf" && gs_ok=1
        fi
        paste <("$measure" "$base-colour.tiff" "$base-auto.tiff" "$base-thresh.tiff") \
              <("$measure" "$base-colour.tiff" "$base-thresh.tiff") \
              <(if [ $gs_ok = 1 ]; then "$measure" "$base-gs-colour.tiff" "$base-gs.tiff"; fi) |
        while IFS=$'\t' read -r ours thresh theirs; do
            read -r _ page edges auto differ <<< "$ours"
            read -r _ _ _ kept_thresh <<< "$thresh"
            read -r _ _ _ kept_gs <<< "${theirs:-x x x -}"
            [ -n "$page" ] || continue
            printf '%-44s %4s %8s %7s %7s %7s %7s\n' "${name:0:44}" "$page" "$edges" "$auto" \
                "$kept_thresh" "$kept_gs" "$differ"
            text=0
            is_text_only "$name" && text=1
            echo "$res $name $page $edges $auto $kept_thresh $kept_gs $differ $text" >> "$summary"
        done
        echo "$res size $name $(stat -c %s "$base-auto.tiff") $(stat -c %s "$base-thresh.tiff")" \
            >> "$summary"
    done
done

echo
echo "== Group 4 sizes (bytes): auto against thresh =="
awk '$2 == "size" { a[$1] += $4; t[$1] += $5 }
     END { for (r in a) printf "%s: %d against %d, %.2f times\n", r, a[r], t[r], a[r] / t[r] }' \
    "$summary"

echo
echo "== Pages =="
awk '$2 != "size" {
        pages[$1]++
        if ($7 != "-" && $5 + 0.005 < $7) { below_gs[$1]++; list_gs[$1] = list_gs[$1] " " $2 ":" $3 " (" $5 " < " $7 ")" }
        if ($5 + 0.005 < $6) { below_t[$1]++; list_t[$1] = list_t[$1] " " $2 ":" $3 " (" $5 " < " $6 ")" }
        if ($9 == 1) { n = ++text[$1]; d[$1, n] = $8 }
     }
     END {
        for (r in pages) {
            printf "%s: %d pages; keeping less than gs: %d%s\n", r, pages[r], below_gs[r], list_gs[r]
            printf "%s: keeping less than thresh: %d%s\n", r, below_t[r], list_t[r]
            n = text[r]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
                if (d[r, j] < d[r, i]) { x = d[r, i]; d[r, i] = d[r, j]; d[r, j] = x }
            if (n) printf "%s: text-only pages %d, differ median %.2f%%, largest %.2f%%\n", r, n,
                (n % 2 ? d[r, (n + 1) / 2] : (d[r, n / 2] + d[r, n / 2 + 1]) / 2), d[r, n]
        }
     }' "$summary"

echo
echo "== Conversion time at 200 dpi, $rounds rounds, auto and thresh in turns =="
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
for ((round = 1; round <= rounds; round++)); do
    for method in auto threshold; do
        start=$(date +%s.%N)
        for doc in "${docs[@]}"; do
            quillmark "$doc" "$work/time.tiff" QUILLMARK_COLOR=bw QUILLMARK_BW=$method || true
        done
        echo "$method $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')"
    done
done > "$work/times.txt"
auto_time=$(awk '$1 == "auto" { print $2 }' "$work/times.txt" | median)
thresh_time=$(awk '$1 == "threshold" { print $2 }' "$work/times.txt" | median)
awk -v a="$auto_time" -v t="$thresh_time" \
    'BEGIN { printf "auto %.2f s, thresh %.2f s: %.3f times\n", a, t, a / t }'
