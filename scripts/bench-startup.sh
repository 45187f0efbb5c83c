#!/usr/bin/env bash
# Counts the instructions from launch to the first frame on screen with callgrind, under its own
# Xvfb, for the program and two references built beside it: a plain Qt window with the same
# labels, fields and buttons in the same fonts and colours, and a bare window showing the two
# figures. Prints each count, its ratio to the references, and the program's peak resident memory.
# Usage: scripts/bench-startup.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
source scripts/xvfb.sh
require_tools bench-startup.sh Xvfb valgrind
work=$(mktemp -d)
start_xvfb "$work"
xvfb=$XVFB_PID
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb ZELQOR_QUIT_AFTER_FIRST_FRAME=1
unset QT_SCALE_FACTOR

count() { # instructions of one launch to its first frame (the program's own process)
    (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" "$@" 2>&1 >/dev/null) |
        sed -n "s/^==\([0-9]*\)== Collected : *\([0-9]*\).*/\1 \2/p" | sort -n | head -n1 | cut -d' ' -f2
}
program=$(count "$build/zelqor")
plain=$(count "$build/bench/bench_plainwindow")
bare=$(count "$build/bench/bench_barewindow")
peak=$( (cd "$work" && /usr/bin/time -f '%M' "$build/zelqor" 2>&1 >/dev/null) | tail -n1)
awk -v p="$program" -v q="$plain" -v b="$bare" -v m="$peak" 'BEGIN {
    printf "%-34s %8.1f M instructions\n", "zelqor, launch to first frame", p / 1e6
    printf "%-34s %8.1f M (zelqor is %.3fx)\n", "plain window, same controls, fonts", q / 1e6, p / q
    printf "%-34s %8.1f M (zelqor is %.2fx)\n", "bare window, two figures", b / 1e6, p / b
    printf "%-34s %8.1f MiB\n", "zelqor peak resident memory", m / 1024
}'
