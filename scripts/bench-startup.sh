#!/usr/bin/env bash
# Counts the instructions of a launch with callgrind, under its own Xvfb, for the program (as
# bench/startup.cpp runs it: zelqor's own start, with the stops below attached from outside) and two
# references built beside it: a plain Qt window with the same labels, fields and buttons in the
# same fonts and colours, and a bare window showing the two figures. Two points of the program's
# and the plain window's start-up: the first frame on screen (ZELQOR_QUIT_AFTER_FIRST_FRAME=1 quits
# there) and idle, when the event loop has nothing left to do after that frame, the program's
# deferred window icon set (ZELQOR_QUIT_WHEN_IDLE=1). Also the peak resident memory of both, up to
# idle (the median of several launches). Each with the program's ratio to the plain window. Then
# the observer's display against a plain full-screen window with its instruction text.
# Usage: scripts/bench-startup.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
source scripts/xvfb.sh
require_tools bench-startup.sh Xvfb valgrind
work=$(mktemp -d)
start_xvfb "$work"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR ZELQOR_QUIT_AFTER_FIRST_FRAME ZELQOR_QUIT_WHEN_IDLE

count() { # VARIABLE PROGRAM...: instructions of one launch until VARIABLE=1 quits it (its own process)
    local variable=$1
    shift
    (cd "$work" && env "$variable=1" valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" "$@" 2>&1 \
        >/dev/null) | sed -n "s/^==\([0-9]*\)== Collected : *\([0-9]*\).*/\1 \2/p" | sort -n | head -n1 | cut -d' ' -f2
}
launchPeak() { # PROGRAM: peak resident memory in KiB of one launch up to idle
    (cd "$work" && ZELQOR_QUIT_WHEN_IDLE=1 /usr/bin/time -f '%M' "$1" 2>&1 >/dev/null) | tail -n1
}
# The peak varies by about 0.2 MiB from launch to launch (where the libraries land decides how
# many 64 KiB windows of their code the kernel maps), so each program's figure is the median of
# PEAK_LAUNCHES launches (9 by default), the two programs launched in turn.
peaks() { # PROGRAM REFERENCE: "median median", in KiB
    local launches=${PEAK_LAUNCHES:-9} k
    for ((k = 0; k < launches; ++k)); do
        echo "a $(launchPeak "$1")"
        echo "b $(launchPeak "$2")"
    done | sort -k1,1 -k2n | awk -v n="$launches" '{ v[$1, ++c[$1]] = $2 }
        END { m = int((n + 1) / 2); print v["a", m], v["b", m] }'
}
program=$(count ZELQOR_QUIT_AFTER_FIRST_FRAME "$build/bench/bench_startup")
plain=$(count ZELQOR_QUIT_AFTER_FIRST_FRAME "$build/bench/bench_plainwindow")
bare=$(count ZELQOR_QUIT_AFTER_FIRST_FRAME "$build/bench/bench_barewindow")
programIdle=$(count ZELQOR_QUIT_WHEN_IDLE "$build/bench/bench_startup")
plainIdle=$(count ZELQOR_QUIT_WHEN_IDLE "$build/bench/bench_plainwindow")
read -r programPeak plainPeak < <(peaks "$build/bench/bench_startup" "$build/bench/bench_plainwindow")
awk -v p="$program" -v q="$plain" -v b="$bare" -v pi="$programIdle" -v qi="$plainIdle" -v pm="$programPeak" \
    -v qm="$plainPeak" 'BEGIN {
    printf "%-28s %10s %10s %8s\n", "from launch", "zelqor", "plain", "ratio"
    printf "%-28s %8.1f M %8.1f M %8.3f\n", "to the first frame", p / 1e6, q / 1e6, p / q
    printf "%-28s %8.1f M %8.1f M %8.3f\n", "to idle (icon set)", pi / 1e6, qi / 1e6, pi / qi
    printf "%-28s %6.1f MiB %6.1f MiB %8.3f\n", "peak resident memory", pm / 1024, qm / 1024, pm / qm
    printf "bare window, two figures, to the first frame: %.1f M (zelqor is %.2fx)\n", b / 1e6, p / b
}'

# The observer's display (--observer), on its own: to the first frame and peak memory up to idle,
# against its floor, a plain full-screen window on white with the same instruction text in the
# same font (bench_plainwindow --observer).
observerPeaks() { # PROGRAM REFERENCE: "median median" of PEAK_LAUNCHES launches each, with --observer, in KiB
    local launches=${PEAK_LAUNCHES:-9} k
    for ((k = 0; k < launches; ++k)); do
        for who in a b; do
            local binary=$1
            [ "$who" = b ] && binary=$2
            echo "$who $(cd "$work" && ZELQOR_QUIT_WHEN_IDLE=1 /usr/bin/time -f '%M' "$binary" --observer 2>&1 >/dev/null |
                tail -n1)"
        done
    done | sort -k1,1 -k2n | awk -v n="$launches" '{ v[$1, ++c[$1]] = $2 }
        END { m = int((n + 1) / 2); print v["a", m], v["b", m] }'
}
observer=$(count ZELQOR_QUIT_AFTER_FIRST_FRAME "$build/bench/bench_startup" --observer)
observerFloor=$(count ZELQOR_QUIT_AFTER_FIRST_FRAME "$build/bench/bench_plainwindow" --observer)
read -r observerPeak observerFloorPeak < <(observerPeaks "$build/bench/bench_startup" "$build/bench/bench_plainwindow")
awk -v p="$observer" -v q="$observerFloor" -v pm="$observerPeak" -v qm="$observerFloorPeak" 'BEGIN {
    printf "%-28s %10s %10s %8s\n", "the observer'"'"'s display", "zelqor", "plain", "ratio"
    printf "%-28s %8.1f M %8.1f M %8.3f\n", "to the first frame", p / 1e6, q / 1e6, p / q
    printf "%-28s %6.1f MiB %6.1f MiB %8.3f\n", "peak resident memory", pm / 1024, qm / 1024, pm / qm
}'
