#!/usr/bin/env bash
# Fidelity of the converter over a folder of documents (by default the shared corpus).
#
# For each document: did Quillmark.exe convert it (exit status and its message), does
# LibreOffice's own PDF export open it, the page count of the TIFF against that of the PDF, and
# the share of differing pixels of each page against the PDF rasterised at the same resolution
# (200 dpi colour). Targets: every document LibreOffice opens converts, page counts are equal,
# no page differs in more than 1% of its pixels; every other document fails with a message;
# every character of every document has an installed font (bench/font_coverage.sh).
#
# Usage: bench/fidelity_check.sh [corpus folder]   (QM_BIN_DIR: folder of Quillmark.exe)
#   QM_VIA=worker: convert the documents one after another through conversion workers, as the
#   pool runs them, instead of one Quillmark.exe each; the figures must come out the same.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
corpus=${1:-$top/../shared/corpus}
converter=$bin/Quillmark.exe
[ -x "$converter" ] || { echo "no converter at $converter (build first, or set QM_BIN_DIR)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-fidelity.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pdf" "$work/tiff" "$work/tmp"

# shellcheck disable=SC2046
c++ -std=c++20 -O2 "$top/bench/fidelity_compare.cpp" -o "$work/compare" \
    $(pkg-config --cflags --libs poppler-cpp libtiff-4) || exit 2

docs=()
while IFS= read -r -d '' f; do docs+=("$f"); done < <(
    find -L "$corpus" -maxdepth 1 -type f ! -name '.*' ! -name '*.tsv' ! -name '*.md' -print0 | sort -z)

# The reference: LibreOffice's PDF export, lossless and at full image resolution, so that only
# the page layout and drawing are compared, and with the blank pages the layout inserts before
# odd- or even-page sections, which LibreOffice prints (and Word counts) but leaves out of a PDF
# by default.
pdf_filter='pdf:writer_pdf_Export:{"UseLosslessCompression":{"type":"boolean","value":"true"},"ReduceImageResolution":{"type":"boolean","value":"false"},"IsSkipEmptyPages":{"type":"boolean","value":"false"}}'
[ ${#docs[@]} -gt 0 ] || { echo "no documents in $corpus" >&2; exit 2; }
# The reference gets the engine profile's font replacement table (a Windows font a document
# names, drawn with the installed face closest in metrics), so that both sides lay out with the
# same faces. The converter writes the cached profile on its first run.
engine_profile=${XDG_CACHE_HOME:-$HOME/.cache}/quillmark-converter/engine-profile/user/registrymodifications.xcu
[ -f "$engine_profile" ] || TMPDIR="$work/tmp" "$converter" "${docs[0]}" "$work/tmp/seed.tiff" >/dev/null 2>&1
if [ -f "$engine_profile" ]; then
    mkdir -p "$work/profile/user"
    { head -2 "$engine_profile"; grep -F '/org.openoffice.Office.Common/Font/Substitution' "$engine_profile"
      echo '</oor:items>'; } > "$work/profile/user/registrymodifications.xcu"
else
    echo "warning: no engine profile at $engine_profile; the reference has no font replacement table" >&2
fi
# And the fonts the engine adds to the system's (render/font_config.cpp): Tahoma's folder.
cat > "$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig>
  <include ignore_missing="yes">${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}</include>
  <dir>/usr/share/wine/fonts</dir>
  <selectfont><acceptfont><glob>/usr/share/wine/fonts/tahoma*.ttf</glob></acceptfont>
    <rejectfont><glob>/usr/share/wine/fonts/*</glob></rejectfont></selectfont>
</fontconfig>
CONF
echo "Exporting ${#docs[@]} documents to PDF with soffice..." >&2
FONTCONFIG_FILE="$work/fonts.conf" TMPDIR="$work/tmp" timeout 1800 soffice -env:UserInstallation="file://$work/profile" --headless \
    --convert-to "$pdf_filter" --outdir "$work/pdf" "${docs[@]}" > "$work/soffice.log" 2>&1

# Through a worker: every document in one engine as long as the pool would keep it, so anything
# one document leaves behind would show in the ones after it. Like the pool, a worker is
# replaced when it asks to be, and a document it hands back goes first to a fresh one.
declare -A via_rc via_message
if [ "${QM_VIA:-}" = worker ]; then
    echo "Converting ${#docs[@]} documents through workers..." >&2
    start_worker() {
        coproc WORKER { TMPDIR="$work/tmp" QUILLMARK_TIMEOUT_SECONDS=900 exec "$bin/QuillmarkWorker.exe"; }
        IFS= read -r _ <&"${WORKER[0]}"  # ready
    }
    stop_worker() { exec {WORKER[1]}>&-; wait "$WORKER_PID" 2>/dev/null; }
    start_worker
    i=0
    for doc in "${docs[@]}"; do
        stem=$(basename "$doc"); stem=${stem%.*}
        job=$(printf 'convert\t%s\t%s\t\t0\t0' "${doc//%/%25}" "${work//%/%25}/tiff/$stem.tiff")
        while :; do
            printf '%s\n' "$job" >&"${WORKER[1]}"
            kind=
            while [ "$kind" != result ]; do  # "progress" lines come while a document is in hand
                IFS=$'\t' read -r kind status _ _ retire message <&"${WORKER[0]}" || break 2
            done
            if [ "$retire" = 1 ]; then stop_worker; start_worker; fi
            [ "$status" = 12 ] || break
        done
        via_rc[$i]=$status
        via_message[$i]=$message
        i=$((i + 1))
    done
    stop_worker
fi

printf '%-58s %-8s %-4s %9s %8s %8s  %s\n' document result lo pages strict% ink% message
total=0 lo_opens=0 converted_of_lo=0 pages_equal=0 pages_over=0 pages_all=0 worst=0
failed_clearly=0 lo_fails=0 other_failures=()
for doc in "${docs[@]}"; do
    name=$(basename "$doc")
    stem=${name%.*}
    tiff="$work/tiff/$stem.tiff"
    pdf="$work/pdf/$stem.pdf"
    total=$((total + 1))
    if [ "${QM_VIA:-}" = worker ]; then
        rc=${via_rc[$((total - 1))]:-1}
        message=${via_message[$((total - 1))]-the worker gave no result}
    else
        message=$(TMPDIR="$work/tmp" timeout 900 "$converter" "$doc" "$tiff" 2>&1 >/dev/null)
        rc=$?
    fi
    lo=no
    [ -s "$pdf" ] && lo=yes
    pages="-" strict="-" ink="-"
    if [ "$lo" = yes ]; then
        lo_opens=$((lo_opens + 1))
        if [ $rc -eq 0 ]; then
            converted_of_lo=$((converted_of_lo + 1))
            report=$("$work/compare" "$tiff" "$pdf")
            read -r _ tp pp <<< "$(head -1 <<< "$report")"
            pages="$tp/$pp"
            [ "$tp" = "$pp" ] && pages_equal=$((pages_equal + 1))
            read -r strict ink over n <<< "$(awk '
                /^page/ { n++; if ($5 > s) s = $5; if ($6 > h) h = $6; if ($6 > 1.0) o++ }
                END { printf "%.3f %.3f %d %d", s, h, o, n }' <<< "$report")"
            pages_over=$((pages_over + over))
            pages_all=$((pages_all + n))
            worst=$(awk -v a="$worst" -v b="$ink" 'BEGIN { print (b > a) ? b : a }')
        else
            other_failures+=("$name")
        fi
    else
        lo_fails=$((lo_fails + 1))
        [ $rc -ne 0 ] && [ -n "$message" ] && failed_clearly=$((failed_clearly + 1))
    fi
    result=ok
    [ $rc -ne 0 ] && result="exit $rc"
    printf '%-58s %-8s %-4s %9s %8s %8s  %s\n' "${name:0:58}" "$result" "$lo" "$pages" "$strict" \
        "$ink" "${message#Quillmark: }"
    rm -f "$tiff"
done

echo
echo "Documents: $total; LibreOffice's PDF export opens $lo_opens"
echo "Converted: $converted_of_lo of $lo_opens; page counts equal: $pages_equal of $converted_of_lo"
echo "Pages compared: $pages_all; pages over 1% differing pixels (ink within 2 px): $pages_over; worst page: $worst%"
echo "Documents LibreOffice cannot open: $lo_fails; failed with a message: $failed_clearly"
[ ${#other_failures[@]} -gt 0 ] && echo "Opened by LibreOffice but not converted: ${other_failures[*]}"
# Both sides draw a character without a font as the same box, so the comparison cannot see it.
echo
"$top/bench/font_coverage.sh" "$corpus"
covered=$?
[ "$converted_of_lo" -eq "$lo_opens" ] && [ "$pages_equal" -eq "$converted_of_lo" ] &&
    [ "$pages_over" -eq 0 ] && [ "$failed_clearly" -eq "$lo_fails" ] && [ "$covered" -eq 0 ]
