#!/bin/sh
# Re-renders the PNG pictures from their SVG sources (needs rsvg-convert, Debian librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48; do
    rsvg-convert -w "$size" -h "$size" -o "app-icon-$size.png" app-icon.svg
done
rsvg-convert -w 135 -h 22 -o about-image.png about-image.svg
rsvg-convert -w 24 -h 24 -o help-image.png help-image.svg
