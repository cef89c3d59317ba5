#!/usr/bin/env bash
# Batches of documents through quillmark-batch (warm workers, one per core by default) against
#   (a) the pipeline a user would script: one `soffice --headless --convert-to pdf` call for all
#       documents, then Ghostscript (tiff24nc, LZW, 200 dpi) on each PDF, two at once;
#   (b) Quillmark.exe once per document, one after another, as the window's run used to.
# Two batches from the shared corpus: 16 small documents (1 to 6 pages, 40 pages), and 100
# documents mixing those with long ones (copies under other names, as links). Both batches and
# all three ways run side by side, alternating, RUNS rounds; medians are compared.
#
# Memory, two figures per way:
#   peak process  the largest resident set of any one process (GNU time's "%M": the largest of
#                 the command and everything it waited for);
#   peak total    the largest sum of the resident sets of the whole process tree at one moment,
#                 sampled every 0.2 s (several workers, or two Ghostscripts, count together).
#
# Usage: bench/batch_benchmark.sh [runs]   (QM_BIN_DIR: folder of the programs, default build/bin)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/tree_memory.sh"
bin=${QM_BIN_DIR:-$top/build/bin}
corpus=${QM_CORPUS:-$top/../shared/corpus}
runs=${1:-3}
batch=$bin/quillmark-batch
converter=$bin/Quillmark.exe
for tool in soffice gs xargs /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 2; }
done
for program in "$batch" "$converter" "$bin/QuillmarkWorker.exe"; do
    [ -x "$program" ] || { echo "no $program (build first, or set QM_BIN_DIR)" >&2; exit 2; }
done

# 16 documents, 40 pages by LibreOffice's count in MANIFEST.tsv.
small=(mammoth__strict-format.docx poi__60316.dotx docx4j__EMF.docx
       tika__testRTFWord2010CzechCharacters.rtf pandoc__trackedChanges.odt
       docx4j__PDF_list_items.docx tika__testRTFVarious.rtf tika__testODFwithOOo3.odt
       poi__45690.docm pandoc__pageref.docx docx4j__ArialUnicodeMS.docx poi__form_footnotes.docx
       odtest__file-sample_100kB.odt poi__word2.doc tika__memo.docx pandoc__tables.rtf)
# 10 to 39 pages each; twice each beside the small ones five times makes 100 documents.
long=(poi__MarkAuthorsTable.doc odtest__170KB.docx docx4j__Docx4j_Russian.docx pandoc__writer.rtf
      tika__017097.docx poi__stress023.docx tika__testDOTM.dotm poi__53379.doc
      odtest__SampleDOCFile_200kb.doc wvWareNet__section3.doc)

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-batch-bench.XXXXXX")
sampler=
cleanup() {
    [ -n "$sampler" ] && kill "$sampler" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/cache"
export TMPDIR="$work/tmp" XDG_CACHE_HOME="$work/cache"
unset QUILLMARK_RESOLUTION QUILLMARK_COLOR QUILLMARK_TIMEOUT_SECONDS QUILLMARK_MEMORY_LIMIT_MB
profile="file://$work/soffice-profile"

# The batches' documents as links with names of their own, one folder per batch.
link_into() {  # folder, prefix, documents...
    local folder=$1 prefix=$2
    shift 2
    mkdir -p "$folder"
    for doc in "$@"; do
        [ -f "$corpus/$doc" ] || { echo "missing $corpus/$doc" >&2; exit 2; }
        ln -s "$corpus/$doc" "$folder/$prefix$doc"
    done
}
link_into "$work/in16" "" "${small[@]}"
for copy in 1 2 3 4 5; do link_into "$work/in100" "s${copy}__" "${small[@]}"; done
for copy in 1 2; do link_into "$work/in100" "l${copy}__" "${long[@]}"; done

# Largest summed resident set (KB) of the tree below a process, until it ends; into a file.
sample_tree() {  # pid, file
    local root=$1 file=$2 peak=0 kb
    while kill -0 "$root" 2> /dev/null; do
        kb=$(tree_rss_kb "$root")
        [ "$kb" -gt "$peak" ] && peak=$kb
        sleep 0.2
    done
    echo "$peak" > "$file"
}

# Runs a command under GNU time and the tree sampler: prints "seconds process_KB total_KB".
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out.log" 2>&1 &
    local pid=$!
    sample_tree "$pid" "$work/tree" &
    sampler=$!
    wait "$pid" || { echo "failed: $*" >&2; tail -3 "$work/out.log" >&2; }
    wait "$sampler"
    sampler=
    echo "$(cat "$work/time") $(cat "$work/tree")"
}

ours() {  # input folder
    rm -rf "$work/ours"
    measure "$batch" --report "$work/ours.jsonl" -o "$work/ours" "$1"
}

each() {  # input folder: Quillmark.exe once per document, one after another
    rm -rf "$work/each"
    mkdir -p "$work/each"
    measure bash -c 'for doc in "$1"/*; do
                         name=${doc##*/}
                         "$2" "$doc" "$3/${name%.*}.tiff" || echo "failed: $doc" >&2
                     done' each "$1" "$converter" "$work/each"
}

pipeline() {  # input folder: prints "seconds process_KB total_KB" for both steps together
    rm -rf "$work/pdf" "$work/theirs"
    mkdir -p "$work/pdf" "$work/theirs"
    local a b
    a=$(measure soffice -env:UserInstallation="$profile" --headless --convert-to pdf \
        --outdir "$work/pdf" "$1"/*)
    local made
    made=$(find "$work/pdf" -name '*.pdf' | wc -l)
    [ "$made" -eq "$(find "$1" -mindepth 1 | wc -l)" ] || echo "soffice made only $made PDFs" >&2
    b=$(measure bash -c 'find "$1" -name "*.pdf" -print0 |
                         xargs -0 -P 2 -I{} sh -c '\''gs -q -dNOPAUSE -dBATCH -dSAFER \
                             -sDEVICE=tiff24nc -sCompression=lzw -r200 \
                             -o "$1/$(basename "$2" .pdf).tiff" "$2"'\'' gs "$0" {}' \
        "$work/theirs" "$work/pdf")
    read -r ta ma sa <<< "$a"
    read -r tb mb sb <<< "$b"
    awk -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" -v sa="$sa" -v sb="$sb" \
        'BEGIN { printf "%.2f %d %d\n", ta + tb, (ma > mb ? ma : mb), (sa > sb ? sa : sb) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -1; }

# Warm up each way once: first starts pay for caches (fonts, the engine profile) a user has warm.
mkdir -p "$work/warm"
ln -s "$corpus/${small[0]}" "$work/warm/${small[0]}"
ours "$work/warm" > /dev/null
each "$work/warm" > /dev/null
pipeline "$work/warm" > /dev/null

: > "$work/results"  # batch way round seconds process_KB total_KB
for round in $(seq "$runs"); do
    for set in in16 in100; do
        # The order of the ways turns every round, so none always runs on a warmer machine.
        turn=$(( (round - 1) % 3 ))
        ways=(ours pipeline each)
        ways=("${ways[@]:turn}" "${ways[@]:0:turn}")
        for way in "${ways[@]}"; do
            echo "$set $way $round $("$way" "$work/$set")" >> "$work/results"
        done
        if [ "$round" -eq 1 ]; then
            pages=$(grep -o '"pages":[0-9]*' "$work/ours.jsonl" | awk -F: '{ s += $2 } END { print s }')
            failed=$(grep -c '"status":"failed"' "$work/ours.jsonl")
            echo "$set $pages $failed" >> "$work/pages"
        fi
        rm -f "$work/ours.jsonl"
    done
    echo "round $round of $runs done" >&2
done

echo "== quillmark-batch against soffice+gs (a) and Quillmark.exe per document (b), 200 dpi colour,"
echo "   $runs rounds, medians; pages as quillmark-batch counted them; $(nproc) cores"
for set in in16 in100; do
    read -r _ pages failed < <(grep "^$set " "$work/pages")
    docs=$(find "$work/$set" -mindepth 1 | wc -l)
    echo
    echo "-- $docs documents, $pages pages ($failed failed in quillmark-batch)"
    printf '%-22s %9s %9s %10s %10s %14s %12s\n' way seconds pages/s "vs (a)" "vs (b)" "peak process" "peak total"
    declare -A t
    for way in ours pipeline each; do
        t[$way]=$(awk -v s="$set" -v w="$way" '$1 == s && $2 == w { print $4 }' "$work/results" | median)
    done
    for way in ours pipeline each; do
        m=$(awk -v s="$set" -v w="$way" '$1 == s && $2 == w { print $5 }' "$work/results" | largest)
        s=$(awk -v s="$set" -v w="$way" '$1 == s && $2 == w { print $6 }' "$work/results" | largest)
        case $way in
            ours) label="quillmark-batch" ;;
            pipeline) label="(a) soffice + gs x2" ;;
            each) label="(b) Quillmark.exe each" ;;
        esac
        awk -v l="$label" -v t="${t[$way]}" -v a="${t[pipeline]}" -v b="${t[each]}" -v p="$pages" \
            -v m="$m" -v s="$s" \
            'BEGIN { printf "%-22s %9.2f %9.1f %10.2f %10.2f %11.0f MB %9.0f MB\n",
                     l, t, p / t, t / a, t / b, m / 1024, s / 1024 }'
    done
    unset t
done
