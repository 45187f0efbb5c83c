#!/usr/bin/env bash
# Instructions per ↑ step end to end: the program under callgrind on its own Xvfb receives 200
# real key presses, against an idle run of the same length; the difference over 200 is the cost of
# one step, from the key event to the changed pixels in the backing store.
# Usage: scripts/bench-step.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
source scripts/xvfb.sh
require_tools bench-step.sh Xvfb valgrind xdotool
work=$(mktemp -d)
start_xvfb "$work"
trap 'kill $XVFB_PID 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR

run() { # $1: keys to press (0 for the idle run); prints the program's instruction count
    (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" "$build/zelqor" --seed 1 \
        2>"$work/log.$1" >/dev/null) &
    local valgrind=$!
    local window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name Zelqor 2>/dev/null | head -n1) && [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool windowfocus --sync "$window"
    sleep 2
    if [ "$1" -gt 0 ]; then
        xdotool key --delay 40 $(printf 'Up %.0s' $(seq "$1"))
    else
        sleep $((200 * 40 / 1000))
    fi
    sleep 2
    xdotool key alt+c
    wait "$valgrind"
    sed -n "s/^==\\([0-9]*\\)== Collected : *\\([0-9]*\\).*/\\1 \\2/p" "$work/log.$1" | sort -n | head -n1 | cut -d' ' -f2
}
busy=$(run 200)
idle=$(run 0)
awk -v b="$busy" -v i="$idle" 'BEGIN {
    printf "200 steps: %.1f M, idle: %.1f M, per step: %.0f k instructions\n", b / 1e6, i / 1e6, (b - i) / 200 / 1e3
}'
