#!/usr/bin/env bash
# Installs the build into a staging folder as the .deb does (DESTDIR, prefix /usr) and checks:
# the exact set of files, nothing pointing back into the build tree, the menu entry and the
# AppStream metainfo, the window starting from another folder and finding its samples, and the
# batch command and the converter converting those samples with the installed worker and library.
# Usage: install_layout_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
id=example.quillmark_software.QuillmarkConverter

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

# The files, exactly.
{
  printf '%s\n' usr/bin/quillmark-converter usr/bin/quillmark-batch \
    usr/libexec/quillmark-converter/Quillmark.exe \
    usr/libexec/quillmark-converter/QuillmarkWorker.exe \
    usr/libexec/quillmark-converter/DocumentLibrary.dll \
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
  for size in 16 22 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
  (cd "$source/shipped" && find . -type f | sed 's|^\./|usr/share/quillmark-converter/|')
} | sort >"$work/expected"
(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ from the layout"

for program in usr/bin/quillmark-converter usr/bin/quillmark-batch \
               usr/libexec/quillmark-converter/Quillmark.exe \
               usr/libexec/quillmark-converter/QuillmarkWorker.exe; do
  [ -x "$stage/$program" ] || fail "$program is not executable"
done
for elf in usr/bin/quillmark-converter usr/bin/quillmark-batch usr/libexec/quillmark-converter/*; do
  # shellcheck disable=SC2086
  if readelf -d $stage/$elf | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$elf still looks for libraries in the build tree"
  fi
done
for size in 16 22 24 32 48 64 128 256; do
  geometry=$(identify -format '%wx%h' "$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [ "$geometry" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $geometry"
done

desktop-file-validate "$stage/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream" ||
  { cat "$work/appstream" >&2; fail "appstreamcli validate"; }
grep -qx "Exec=quillmark-converter %F" "$stage/usr/share/applications/$id.desktop" ||
  fail "the menu entry does not start quillmark-converter with the chosen files"

# The installed programs, started from an unrelated folder by a user with nothing recorded yet.
mkdir -p "$work/elsewhere" "$work/home" "$work/out" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_RUNTIME_DIR=$work/runtime
cd "$work/elsewhere"
samples=$stage/usr/share/quillmark-converter/Samples
find "$samples" -type f | sort >"$work/samples.expected"
[ -s "$work/samples.expected" ] || fail "no samples were installed"

if QT_QPA_PLATFORM=offscreen "$stage/usr/bin/quillmark-converter" --list-samples >"$work/samples.listed"; then
  sort -o "$work/samples.listed" "$work/samples.listed"
  diff -u "$work/samples.expected" "$work/samples.listed" ||
    fail "the installed window lists other samples than the installed ones"
else
  fail "the installed window did not start or found no samples"
fi

"$stage/usr/bin/quillmark-batch" --jobs 2 -o "$work/out" "$samples" ||
  fail "quillmark-batch failed on the installed samples"
while read -r sample; do
  name=$(basename "$sample")
  tiff=$work/out/${name%.*}.tiff
  pages=$(tiffinfo "$tiff" 2>/dev/null | grep -c '^TIFF Directory' || true)
  [ "$pages" -ge 1 ] || fail "no pages in $tiff from $name"
done <"$work/samples.expected"

first=$(head -n 1 "$work/samples.expected")
"$stage/usr/libexec/quillmark-converter/Quillmark.exe" "$first" "$work/out/converter.tiff" ||
  fail "the installed converter failed on $first"
tiffinfo "$work/out/converter.tiff" >/dev/null 2>&1 || fail "the installed converter wrote no TIFF"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed layout checked"
