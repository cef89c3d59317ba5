#!/usr/bin/env bash
# Characters that no installed font can draw: they print as boxes, in our TIFFs and in
# LibreOffice's own PDF export alike, so a page comparison cannot see them.
#
# For each document of a folder (by default the shared corpus): its text as LibreOffice reads it
# (flat ODT export: body, headers, footers, notes, frames; comments and deleted text left out,
# since they do not print), checked against the union of the character sets fontconfig knows
# for the installed fonts. Prints every document with uncovered characters, how many and a
# sample, then the missing ones by Unicode block. Fails (exit 1) when any document has one.
#
# Usage: bench/font_coverage.sh [folder]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/../shared/corpus}
for tool in soffice fc-list python3; do
    command -v "$tool" > /dev/null || { echo "missing $tool (see scripts/packages.txt)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-coverage.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

docs=()
while IFS= read -r -d '' f; do docs+=("$f"); done < <(
    find -L "$corpus" -maxdepth 1 -type f ! -name '.*' ! -name '*.tsv' ! -name '*.md' -print0 | sort -z)
[ ${#docs[@]} -gt 0 ] || { echo "no documents in $corpus" >&2; exit 2; }

# One soffice call per output name: documents of one stem with different extensions would
# overwrite each other in a single call.
declare -A batch_of
batches=()
for doc in "${docs[@]}"; do
    stem=$(basename "${doc%.*}")
    n=${batch_of[$stem]:-0}
    batch_of[$stem]=$((n + 1))
    batches[n]+="$doc"$'\n'
done
echo "Reading the text of ${#docs[@]} documents with soffice..." >&2
for n in "${!batches[@]}"; do
    mapfile -t list < <(printf '%s' "${batches[n]}")
    mkdir -p "$work/text/$n"
    TMPDIR="$work/tmp" timeout 1800 soffice -env:UserInstallation="file://$work/profile" --headless \
        --convert-to fodt --outdir "$work/text/$n" "${list[@]}" >> "$work/soffice.log" 2>&1
done

fc-list --format '%{charset}\n' > "$work/charsets"
# The fonts the project installs: a missing one is the first thing to look at.
missing_fonts=()
while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing_fonts+=("$p")
done < <(grep -E '^\s*(fonts-|culmus)' "$top/scripts/packages.txt")
printf '%s\n' "${docs[@]}" > "$work/docs"

python3 - "$work" <<'EOF'
import collections, os, sys, unicodedata
import xml.etree.ElementTree as ET

work = sys.argv[1]
covered = set()
for span in open(os.path.join(work, "charsets")).read().split():
    first, _, last = span.partition("-")
    covered.update(range(int(first, 16), int(last or first, 16) + 1))

OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
# Not printed, or not text: font and style names, metadata, embedded images.
SKIP = {OFFICE + t for t in ("annotation", "binary-data", "meta", "font-face-decls", "styles",
                             "automatic-styles", "settings", "scripts")} | {TEXT + "tracked-changes"}

def collect(element, out):
    if element.tag in SKIP:
        return
    out.append(element.text or "")
    for child in element:
        collect(child, out)
        out.append(child.tail or "")

def script(c):
    return unicodedata.name(c, "UNNAMED").split()[0]

docs = open(os.path.join(work, "docs")).read().splitlines()
stems = {}
for doc in docs:
    stems.setdefault(os.path.splitext(os.path.basename(doc))[0], []).append(doc)
failing, unread, everywhere = 0, [], collections.Counter()
for stem, same in stems.items():
    for n, doc in enumerate(same):
        path = os.path.join(work, "text", str(n), stem + ".fodt")
        if not os.path.exists(path):
            unread.append(os.path.basename(doc))
            continue
        parts = []
        collect(ET.parse(path).getroot(), parts)
        # Controls, format marks and spaces draw nothing, whatever the font.
        missing = sorted({c for c in "".join(parts)
                          if ord(c) not in covered and unicodedata.category(c)[0] not in "CZ"})
        if missing:
            failing += 1
            everywhere.update(missing)
            print("%-58s %4d uncovered: %s" % (os.path.basename(doc)[:58], len(missing),
                                                "".join(missing[:24])))
print()
print("Documents read: %d of %d; with characters no installed font covers: %d"
      % (len(docs) - len(unread), len(docs), failing))
if unread:
    print("Not read by LibreOffice: " + " ".join(unread))
if everywhere:
    scripts = collections.Counter(script(c) for c in everywhere)
    print("Distinct uncovered characters: %d (%s)" % (
        len(everywhere), ", ".join("%s %d" % s for s in scripts.most_common())))
sys.exit(1 if failing else 0)
EOF
status=$?
[ ${#missing_fonts[@]} -gt 0 ] &&
    echo "Font packages of scripts/packages.txt not installed (scripts/setup.sh installs them): ${missing_fonts[*]}"
exit $status
