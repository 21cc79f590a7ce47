#!/bin/sh
# Renders the application icon from art/app-icon.svg into public/VQicon.ico
# (64, 32, 24 and 16 pixel images). Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 64 32 24 16; do
  rsvg-convert -w "$size" -h "$size" app-icon.svg -o "$tmp/$size.png"
done
/usr/bin/convert "$tmp/64.png" "$tmp/32.png" "$tmp/24.png" "$tmp/16.png" ../public/VQicon.ico
