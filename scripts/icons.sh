#!/usr/bin/env bash
# Renews the icon's PNG sizes from the same geometry as data/icons/org.zelqor.zelqor.svg
# (ImageMagick's own drawing, so that no SVG renderer is needed).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
convert -size 256x256 xc:none \
    -fill white -stroke '#2c3e50' -strokewidth 8 -draw "roundrectangle 8,8 248,248 36,36" \
    -fill none -stroke black -draw "rectangle 40,40 116,116" -draw "rectangle 140,40 216,116" \
    -draw "rectangle 40,140 116,216" -draw "rectangle 140,140 216,216" \
    -stroke '#d62828' -draw "rectangle 116,116 140,140" \
    PNG32:org.zelqor.zelqor-256.png
convert org.zelqor.zelqor-256.png -resize 48x48 PNG32:org.zelqor.zelqor-48.png
