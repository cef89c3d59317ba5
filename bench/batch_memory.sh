#!/usr/bin/env bash
# Whether a long batch's memory stays flat: quillmark-batch (default workers) converts N
# documents (default 500) of the shared corpus, the 16 short ones of the batch benchmark and a
# few long ones over and over under other names, at 200 dpi colour. Every 0.2 s the resident
# memory of quillmark-batch and its workers together is sampled beside the number of documents
# finished (lines of the report). Prints the memory once 10 documents are done, the most seen
# over the last 20, and the ratio of the two.
#
# Usage: bench/batch_memory.sh [documents]   (QM_BIN_DIR: folder of the programs)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/tree_memory.sh"
bin=${QM_BIN_DIR:-$top/build/bin}
corpus=${QM_CORPUS:-$top/../shared/corpus}
count=${1:-500}
batch=$bin/quillmark-batch
[ -x "$batch" ] || { echo "no $batch (build first, or set QM_BIN_DIR)" >&2; exit 2; }

docs=(mammoth__strict-format.docx poi__60316.dotx docx4j__EMF.docx
      tika__testRTFWord2010CzechCharacters.rtf docx4j__PDF_list_items.docx tika__testRTFVarious.rtf
      poi__45690.docm pandoc__pageref.docx docx4j__ArialUnicodeMS.docx poi__form_footnotes.docx
      odtest__file-sample_100kB.odt poi__word2.doc pandoc__tables.rtf pandoc__trackedChanges.odt
      tika__memo.docx tika__testODFwithOOo3.odt
      odtest__170KB.docx docx4j__Docx4j_Russian.docx pandoc__writer.rtf tika__017097.docx)

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-batch-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for ((i = 0; i < count; ++i)); do
    doc=${docs[i % ${#docs[@]}]}
    [ -f "$corpus/$doc" ] || { echo "missing $corpus/$doc" >&2; exit 2; }
    ln -s "$corpus/$doc" "$(printf '%s/in/%05d__%s' "$work" "$i" "$doc")"
done

"$batch" --report "$work/report.jsonl" -o "$work/out" "$work/in" > "$work/log" 2>&1 &
root=$!
: > "$work/samples"
while kill -0 "$root" 2> /dev/null; do
    done_count=0
    [ -f "$work/report.jsonl" ] && done_count=$(wc -l < "$work/report.jsonl")
    kb=$(tree_rss_kb "$root")
    echo "$done_count $kb" >> "$work/samples"
    sleep 0.2
done
wait "$root"
tail -1 "$work/log"
awk -v n="$count" '
    $1 >= 10 && first == 0 { first = $2; at = $1 }
    $1 >= n - 20 && $2 > last { last = $2 }
    END {
        if (first == 0 || last == 0) { print "too few samples"; exit 1 }
        printf "after %d documents: %.0f MB; over the last 20 of %d: at most %.0f MB; ratio %.2f\n",
               at, first / 1024, n, last / 1024, last / first
    }' "$work/samples"
