#!/usr/bin/env bash
# Remakes the hicolor icons in packaging/icons from shipped/quillmark.png (ImageMagick), at the
# sizes desktops ask for. Run after the icon changes; the results are kept in the repository.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
id=example.quillmark_software.QuillmarkConverter
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$top/packaging/icons/${size}x${size}"
  convert "$top/shipped/quillmark.png" -depth 8 -resize "${size}x${size}" -strip \
    "$top/packaging/icons/${size}x${size}/$id.png"
done
