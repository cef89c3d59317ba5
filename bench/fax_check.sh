#!/usr/bin/env bash
# Fax output (QUILLMARK_FAX) against a fax server's own check, its speed, and its sharpness.
#
# 1. Every shipped sample and ten corpus documents (five A4, five Letter), in every fax coding at
#    fine and normal resolution, through tiffcheck from Debian's hylafax-server package (not one
#    of the project's packages: it brings a mail server and fax daemons; install it to run this
#    part). Target: "OK" for every file, that is for every page of it.
# 2. Speed: the same documents converted by Quillmark.exe as plain black and white at 204x196
#    and as each fax coding, in turns, ROUNDS rounds (3 by default); medians of the rounds' totals
#    and their ratio to plain. Target: fax at most 1.10 times plain.
# 3. Sharpness on two pages (an A4 page, which fax centres, and a Letter page, which fax
#    shrinks): the fax page as rendered against the plain 204x196 page resized by ImageMagick to
#    the 1728-pixel line (what a fax server does with it). Each is compared with the page as it
#    truly looks at its own size: rendered in grey at 600x576 dpi and averaged down to that size.
#    Measure: the mean difference of the two seen slightly out of focus, in % of black to white;
#    lower is truer. The pages are kept in KEEP (if set) to look at.
#
# Usage: bench/fax_check.sh   (QM_BIN_DIR: folder of Quillmark.exe; ROUNDS; KEEP: a folder)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
corpus=$top/../shared/corpus
converter=$bin/Quillmark.exe
rounds=${ROUNDS:-3}
[ -x "$converter" ] || { echo "no converter at $converter (build first, or set QM_BIN_DIR)" >&2; exit 2; }
tiffcheck=$(PATH=$PATH:/usr/sbin command -v tiffcheck || true)

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-fax.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

docs=("$top"/shipped/Samples/*)
for name in docx4j__Headers.docx docx4j__word-sample-docx.docx odtest__file-sample_100kB.odt \
            pandoc__tables.rtf poi__TestShiftJIS.doc \
            odtest__170KB.docx poi__MarkAuthorsTable.doc tika__memo.docx \
            python-docx__sct-first-page-hdrftr.docx poi__form_footnotes.docx; do
    docs+=("$corpus/$name")
done

# quillmark DOC OUT [VAR=VALUE...]: Quillmark.exe with only the given settings.
quillmark() {
    local doc=$1 out=$2
    shift 2
    env -u QUILLMARK_FAX -u QUILLMARK_COLOR -u QUILLMARK_RESOLUTION TMPDIR="$work/tmp" "$@" \
        "$converter" "$doc" "$out"
}

pages() { tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory'; }

# --- 1. tiffcheck -------------------------------------------------------------------------------
# coding:tiffcheck option:lines per inch
combos=(g3::196 g3-2d:-2:196 g4:-3:196 g3::98 g3-2d:-2:98 g4:-3:98)
if [ -z "$tiffcheck" ]; then
    echo "tiffcheck is not installed (Debian package hylafax-server): part 1 skipped"
else
    echo "== tiffcheck (one verdict a file; OK: every page passes) =="
    printf '%-48s %5s' document pages
    for combo in "${combos[@]}"; do
        IFS=: read -r fax flag lpi <<< "$combo"
        printf ' %9s' "$fax/$lpi"
    done
    echo
    failures=0 checked=0 total_pages=0
    for doc in "${docs[@]}"; do
        verdicts="" n=0
        for combo in "${combos[@]}"; do
            IFS=: read -r fax flag lpi <<< "$combo"
            out=$work/check.tiff
            rm -f "$out"
            if ! message=$(quillmark "$doc" "$out" QUILLMARK_FAX="$fax" QUILLMARK_RESOLUTION="204x$lpi" 2>&1); then
                verdict=FAILED
                echo "  $(basename "$doc") $fax/$lpi: $message" >&2
            else
                # shellcheck disable=SC2086
                verdict=$("$tiffcheck" $flag -r "$lpi" "$out" 2>&1 | head -1)
                n=$(pages "$out")
            fi
            [ "$verdict" = OK ] || failures=$((failures + 1))
            checked=$((checked + 1))
            verdicts+=$(printf ' %9s' "$verdict")
        done
        total_pages=$((total_pages + n))
        printf '%-48s %5d%s\n' "$(basename "$doc" | cut -c1-48)" "$n" "$verdicts"
    done
    echo "files checked: $checked ($total_pages pages in each coding); not OK: $failures"
fi

# --- 2. speed -----------------------------------------------------------------------------------
echo
echo "== speed: ${#docs[@]} documents, $rounds rounds, medians of each round's total =="
modes=(plain g3 g3-2d g4)
declare -A times
for ((r = 0; r < rounds; r++)); do
    for mode in "${modes[@]}"; do
        settings=(QUILLMARK_COLOR=bw QUILLMARK_RESOLUTION=204x196)
        [ "$mode" = plain ] || settings=(QUILLMARK_FAX="$mode")
        start=$(date +%s%N)
        for doc in "${docs[@]}"; do
            quillmark "$doc" "$work/speed.tiff" "${settings[@]}" 2>/dev/null
        done
        times[$mode]+="$(( ($(date +%s%N) - start) / 1000000 )) "
    done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
plain_ms=$(echo "${times[plain]}" | median)
for mode in "${modes[@]}"; do
    ms=$(echo "${times[$mode]}" | median)
    printf '%-6s %6d ms  (rounds: %s)  ratio to plain %s\n' "$mode" "$ms" "${times[$mode]% }" \
        "$(awk -v a="$ms" -v b="$plain_ms" 'BEGIN {printf "%.3f", a / b}')"
done

# --- 3. sharpness -------------------------------------------------------------------------------
echo
echo "== sharpness: distance from the page as it truly looks, % (lower is truer) =="
keep=${KEEP:-}
[ -z "$keep" ] || mkdir -p "$keep"
# distance IMAGE IDEAL: mean difference, in % of black to white, of the two seen slightly out of
# focus (Gaussian, sigma 0.8 pixel), as an eye sees a page: a stroke a pixel off the ideal costs
# little, one grown or thinned by resampling costs more.
distance() {
    convert "$1" -blur 0x0.8 "$work/a.png"
    convert "$2" -blur 0x0.8 "$work/b.png"
    compare -metric MAE "$work/a.png" "$work/b.png" null: 2>&1 |
        sed 's/.*(\(.*\))/\1/' | awk '{printf "%.3f", 100 * $1}'
}
for pick in "A4:$corpus/docx4j__word-sample-docx.docx" "Letter:$corpus/tika__memo.docx"; do
    paper=${pick%%:*} doc=${pick#*:}
    quillmark "$doc" "$work/fax.tiff" QUILLMARK_FAX=g4
    quillmark "$doc" "$work/plain.tiff" QUILLMARK_COLOR=bw QUILLMARK_RESOLUTION=204x196
    quillmark "$doc" "$work/grey.tiff" QUILLMARK_COLOR=gray QUILLMARK_RESOLUTION=600x576
    read -r _ fh < <(identify -format '%w %h\n' "$work/fax.tiff[0]")
    read -r pw ph < <(identify -format '%w %h\n' "$work/plain.tiff[0]")
    # The fax page: the painted part of the line (a narrower page is centred, not scaled).
    if [ "$pw" -lt 1728 ]; then
        left=$(( (1728 - pw) / 2 )) w=$pw painted=$ph
    else
        left=0 w=1728 painted=$fh
    fi
    convert "$work/fax.tiff[0]" -crop "${w}x${fh}+${left}+0" +repage "$work/fax.png"
    convert "$work/grey.tiff[0]" -filter box -resize "${w}x${painted}!" -crop "${w}x${fh}+0+0" \
        +repage "$work/fax-ideal.png"
    # What a fax server makes of the plain page: resized to the line, proportionally.
    convert "$work/plain.tiff[0]" -resize 1728x -threshold 50% "$work/server.png"
    read -r sw sh < <(identify -format '%w %h\n' "$work/server.png")
    convert "$work/grey.tiff[0]" -filter box -resize "${sw}x${sh}!" "$work/server-ideal.png"
    printf '%-7s fax as rendered (%dx%d): %5s    plain resized by the server (%dx%d): %5s\n' \
        "$paper" "$w" "$fh" "$(distance "$work/fax.png" "$work/fax-ideal.png")" "$sw" "$sh" \
        "$(distance "$work/server.png" "$work/server-ideal.png")"
    if [ -n "$keep" ]; then
        cp "$work/fax.png" "$keep/$paper-fax.png"
        cp "$work/server.png" "$keep/$paper-server.png"
    fi
done
