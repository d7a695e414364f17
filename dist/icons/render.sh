#!/usr/bin/env bash
# Renders the PNG sizes of the hicolor icons from the SVGs in this folder, for
# desktops that take no SVG. Run it after changing an SVG and commit the PNGs
# (rsvg-convert: scripts/install-deps.sh --package).
#   org.corvane.Vantrel.svg           the editor (apps)
#   text-x-corvane-level-set.svg      a level set (mimetypes)
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  mkdir -p "hicolor/${size}x${size}/apps" "hicolor/${size}x${size}/mimetypes"
  rsvg-convert -w "$size" -h "$size" org.corvane.Vantrel.svg -o "hicolor/${size}x${size}/apps/org.corvane.Vantrel.png"
  rsvg-convert -w "$size" -h "$size" text-x-corvane-level-set.svg \
    -o "hicolor/${size}x${size}/mimetypes/text-x-corvane-level-set.png"
done
