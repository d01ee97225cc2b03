#!/bin/sh
# Re-renders the pictures from their SVG sources (needs rsvg-convert, Debian librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48; do
    rsvg-convert -w "$size" -h "$size" -o "app-icon-$size.png" app-icon.svg
done
rsvg-convert -w 135 -h 22 -o about-image.png about-image.svg
rsvg-convert -w 24 -h 24 -o help-image.png help-image.svg
# The Windows build's icon and bitmaps, from the same pictures (needs ImageMagick).
/usr/bin/convert app-icon-32.png app-icon-16.png app-icon-48.png app-icon-24.png app-icon.ico
/usr/bin/convert about-image.png -background white -alpha remove -type TrueColor BMP3:about-image.bmp
/usr/bin/convert help-image.png -background white -alpha remove -type TrueColor BMP3:help-image.bmp
