#!/usr/bin/env bash
# Our page counts against the count Word stored when it saved each document.
#
# Word writes the number of pages it laid out into the file (docProps/app.xml <Pages> in Word
# 2007+ files, the summary information of Word 97-2003 files); the corpus manifest holds it as
# word_pages, beside the page count of LibreOffice's own PDF export (lo_pages). This converts
# every document of the corpus with quillmark-batch and prints, for each document Word saved,
# the stored count, ours and LibreOffice's, and the share of documents where ours equals Word's.
#
# A stored count that is plainly stale is left out of the total and marked "stale": none (0),
# more than 1,000 words a page, or 1 page where both we and LibreOffice lay out 4 or more (Word
# fast-saves and some tools rewrite the text without updating the count).
#
# Usage: bench/word_pages.sh [corpus folder]   (QM_BIN_DIR: folder of quillmark-batch)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QM_BIN_DIR:-$top/build/bin}
corpus=${1:-$top/../shared/corpus}
batch=$bin/quillmark-batch
[ -x "$batch" ] || { echo "no quillmark-batch at $batch (build first, or set QM_BIN_DIR)" >&2; exit 2; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no MANIFEST.tsv in $corpus" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-word-pages.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Converting the documents of $corpus..." >&2
"$batch" --report "$work/report.jsonl" -o "$work/out" "$corpus" > "$work/batch.log" 2>&1 || true

python3 - "$corpus/MANIFEST.tsv" "$work/report.jsonl" <<'EOF'
import csv, json, os, re, sys

manifest, report = sys.argv[1], sys.argv[2]
ours = {}
with open(report) as f:
    for line in f:
        row = json.loads(line)
        if row.get("status") == "converted":
            ours[os.path.basename(row["input"])] = int(row["pages"])

def number(text):
    return int(text) if text and text.strip().isdigit() else None

rows = []
with open(manifest, newline="") as f:
    for m in csv.DictReader(f, delimiter="\t"):
        note = m.get("note") or ""
        if "Word" not in note.split(";")[0] or m["name"] not in ours:
            continue
        stored, lo = number(m["word_pages"]), number(m["lo_pages"])
        if stored is None:
            continue
        words = re.search(r"words=(\d+)", note)
        words = int(words.group(1)) if words else 0
        mine = ours[m["name"]]
        stale = (stored == 0 or words > 1000 * stored
                 or (stored == 1 and mine >= 4 and (lo or 0) >= 4))
        rows.append((m["name"], stored, mine, lo, stale))

print(f"{'document':60} {'Word':>5} {'ours':>5} {'LO':>5}")
for name, stored, mine, lo, stale in rows:
    mark = "stale" if stale else ("" if mine == stored else "differs")
    print(f"{name[:60]:60} {stored:5} {mine:5} {lo if lo is not None else '-':>5}  {mark}")
plausible = [r for r in rows if not r[4]]
ours_equal = sum(1 for r in plausible if r[2] == r[1])
lo_equal = sum(1 for r in plausible if r[3] == r[1])
print(f"\nWord-saved documents that convert: {len(rows)}, stale counts left out: "
      f"{len(rows) - len(plausible)}")
print(f"ours equal to Word's: {ours_equal} of {len(plausible)} "
      f"({100.0 * ours_equal / max(1, len(plausible)):.0f}%); "
      f"LibreOffice's export (manifest): {lo_equal}")
EOF
