#!/usr/bin/env bash
# Renews docs/window.png: the window's client area under its own Xvfb, with the comparison at 12.
# Usage: scripts/screenshot.sh [PROGRAM] [OUTPUT] [OPTION...]
#   (defaults: build/zelqor, docs/window.png, no options; the options go to the program, which
#   runs in a temporary folder: give files by their absolute paths)
# The README's other windows: scripts/screenshot.sh build/zelqor docs/window-en.png --language en,
# and with a design, e.g. --participant P01 --design "$PWD/docs/design-example.csv" --practice 2.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/zelqor}
output=${2:-docs/window.png}
shift $(($# < 2 ? $# : 2))
source scripts/xvfb.sh
require_tools screenshot.sh Xvfb xdotool xwd convert
[ -x "$program" ] || { echo "screenshot.sh: $program is not built (make build)" >&2; exit 1; }

work=$(mktemp -d)
start_xvfb "$work"
unset QT_SCALE_FACTOR
(cd "$work" && QT_QPA_PLATFORM=xcb exec "$OLDPWD/$program" "$@") &
app=$!
window=$(xdotool search --sync --onlyvisible --name Zelqor | head -n1)
xdotool windowfocus --sync "$window"
sleep 0.5
# Whatever the starting size, the field holds its text selected: typing replaces it.
xdotool type --delay 50 12
# The caret blinks: of shots over more than one blink, keep one where the field shows no caret
# (the one whose field area is lightest).
sleep 1
# The client area: the design's 1008x698 at 4,13, or taller where a notice of two lines needs it.
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
position=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/+\1+\2/p')
best=-1
for n in $(seq 12); do
    xwd -root -silent | convert xwd:- -crop "$size$position" +repage "$work/shot$n.png"
    light=$(convert "$work/shot$n.png" -crop 50x30+536+620 +repage -colorspace Gray -format '%[fx:int(mean*1000000)]' info:)
    if [ "$light" -gt "$best" ]; then
        best=$light
        cp "$work/shot$n.png" "$output"
    fi
    sleep 0.1
done
echo "wrote $output"
