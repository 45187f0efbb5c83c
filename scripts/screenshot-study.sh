#!/usr/bin/env bash
# Renews the start dialog's and the progress view's pictures in docs/, in Japanese and in English:
# the worked study run from the dialog under its own Xvfb of two screens (the observer's on the
# first, the progress view on the second), typed as an experimenter types it.
# Usage: scripts/screenshot-study.sh [PROGRAM]   (default: build/zelqor)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/zelqor}")
source scripts/xvfb.sh
require_tools screenshot-study.sh Xvfb xdotool xwd convert
[ -x "$program" ] || { echo "screenshot-study.sh: $program is not built (make build)" >&2; exit 1; }

work=$(mktemp -d)
start_xvfb "$work" 1024x768x24 640x480x24
unset QT_SCALE_FACTOR
export QT_QPA_PLATFORM=xcb

# shoot SCREEN WINDOW-NAME OUTPUT: the named window's area of that screen.
shoot() {
    local window geometry
    window=$(DISPLAY="$DISPLAY.$1" xdotool search --sync --onlyvisible --name "$2" | head -n1)
    eval "$(DISPLAY="$DISPLAY.$1" xdotool getwindowgeometry --shell "$window")"
    xwd -root -silent -display "$DISPLAY.$1" | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$3"
}

for language in ja en; do
    suffix=""
    [ "$language" = ja ] || suffix="-$language"
    cp -r docs/study-example "$work/study-$language"
    rm -rf "$work/study-$language/data"
    "$program" --study "$work/study-$language/study.ini" --language "$language" &
    app=$!
    sleep 2
    xdotool type --delay 60 P01
    sleep 0.5
    shoot 0 . "docs/start-dialog$suffix.png"
    xdotool key Return
    sleep 2
    xdotool key space
    sleep 1
    for _ in 1 2 3 4 5; do
        xdotool key Up Up Up Return
        sleep 0.9
    done
    shoot 1 "進行状況|Progress" "docs/progress$suffix.png"
    kill "$app"
    wait "$app" || true
    app=
done
echo "wrote docs/start-dialog.png, docs/start-dialog-en.png, docs/progress.png, docs/progress-en.png"
