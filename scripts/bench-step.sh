#!/usr/bin/env bash
# Instructions per step end to end, from the key event to the changed pixels in the backing store:
# each display under callgrind on its own Xvfb receives real keys for 8 s, against an idle run of
# the same length and the same start; the difference over the steps made is the cost of one step.
# Each scenario is also run on the bare window (bench/barewindow.cpp: the comparison redrawn whole
# and the whole window repainted at every key, the floor for a naive program) under the same keys,
# and the ratio to it is printed.
#
# Scenarios:
#   held ↑      the key held down for 8 s (xdotool keydown, keyup): the X server repeats it at the
#               rate set below, exactly as for a held key of a real keyboard, and both programs
#               step at every repeat (the window is run without --key-repeat, which would replace
#               the server's repeat by the program's own timer and ignore the repeated events).
#   ↑↓ at S     200 presses alternating ↑ and ↓, one every 40 ms, from side S (10 is the first
#               start with --seed 1; 390 comes from a design whose starts are both 390).
#   observer    the same at 390 on the observer's display (--observer), started with Space.
# The steps are counted, not assumed: the program's from its results file (steps_up, steps_down),
# the bare window's from what it prints. Each run is made BENCH_REPEATS times (default 2).
#
# Then the latency from a key to the screen, without valgrind on the same Xvfb: bench_keylatency
# sends 200 keys alternating ↑ and ↓, one every 40 ms, through XTest, and times each from the key
# to the first damage the X server reports in the comparison's pixels (the whole comparison panel
# in the window and the bare window, the span of both figures on the observer's display), a damage
# that must change those pixels; the program, the bare window and the observer's display in turn,
# LATENCY_REPEATS times (default 3), each scenario's keys pooled. The steps each run made must be
# the keys sent. Printed: the medians, ours against the bare window's under the same keys, and
# the 90th percentiles.
# Usage: scripts/bench-step.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
source scripts/xvfb.sh
require_tools bench-step.sh Xvfb valgrind xdotool xset
work=$(mktemp -d)
start_xvfb "$work"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR
# A common desktop repeat: 500 ms delay, 25 repeats a second.
xset r rate 500 25
seconds=8
printf 'condition,test_side,inducing_side,start_1,start_2,repeats\nat390,30,120,390,390,1\n' >"$work/at390.csv"

# keys KIND: what the observer does for $seconds seconds (idle: nothing).
keys() {
    case $1 in
    idle) sleep "$seconds" ;;
    held) xdotool keydown Up && sleep "$seconds" && xdotool keyup Up ;;
    alternating) xdotool key --delay $((seconds * 1000 / 200)) $(printf 'Up Down %.0s' $(seq 100)) ;;
    esac
}

# display_command DISPLAY TAG [ARGS...]: sets the caller's `command`, `open` and `close` for one
# display (zelqor, observer or bare), its results going to $work/TAG.csv.
display_command() {
    local display=$1 tag=$2
    shift 2
    case $display in
    zelqor) command=("$build/zelqor" --seed 1 --results "$work/$tag.csv" "$@") close=(alt+c) ;;
    observer) command=("$build/zelqor" --observer --seed 1 --results "$work/$tag.csv" "$@") open=(space)
        close=(Escape Escape) ;;
    bare) command=("$build/bench/bench_barewindow" "$@") close=(Escape) ;;
    esac
}

# focus_window: waits for the window of either program, focuses it and prints its id.
focus_window() {
    local window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name Zelqor 2>/dev/null | head -n1) && [ -n "$window" ] && break
        window=$(xdotool search --onlyvisible --class bench_barewindow 2>/dev/null | head -n1) &&
            [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool windowfocus --sync "$window"
    echo "$window"
}

# steps_made DISPLAY TAG: the steps a display made, from its results file (steps_up, steps_down)
# or, for the bare window, from what it printed.
steps_made() {
    if [ "$1" = bare ]; then
        sed -n 's/^steps //p' "$work/$2.out"
    else
        awk -F, 'NR == 1 { for (k = 1; k <= NF; ++k) col[$k] = k; next }
                 { s += $col["steps_up"] + $col["steps_down"] } END { print s + 0 }' "$work/$2.csv"
    fi
}

# run KIND DISPLAY [ARGS...]: runs one display under callgrind, gives it the keys, closes it;
# prints its instruction count and the steps it made.
run() {
    local kind=$1 display=$2
    shift 2
    local tag=$display.$kind.$RANDOM command=() open=() close=()
    display_command "$display" "$tag" "$@"
    (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" "${command[@]}" \
        2>"$work/$tag.log" >"$work/$tag.out") &
    local valgrind=$!
    focus_window >/dev/null
    sleep 2
    [ ${#open[@]} -eq 0 ] || { xdotool key "${open[@]}" && sleep 1; }
    keys "$kind"
    sleep 2
    xdotool key --delay 200 "${close[@]}"
    wait "$valgrind"
    local instructions
    instructions=$(sed -n "s/^==\\([0-9]*\\)== Collected : *\\([0-9]*\\).*/\\1 \\2/p" "$work/$tag.log" |
        sort -n | head -n1 | cut -d' ' -f2)
    echo "$instructions $(steps_made "$display" "$tag")"
}

# per_step BUSY IDLE: thousands of instructions per step.
per_step() {
    awk -v b="$1" -v i="$2" 'BEGIN { split(b, x, " "); split(i, y, " ");
        if (x[2] - y[2] <= 0) { print "nan"; exit }
        printf "%.1f", (x[1] - y[1]) / (x[2] - y[2]) / 1e3 }'
}
steps_of() { echo "${1#* }"; }

# least KIND DISPLAY [ARGS...]: of $repeats runs, the one with the fewest instructions per step
# made (idle: the fewest instructions). What differs between runs is work that the machine's
# timing adds (a caret blink more, a timer late), never less than the steps themselves need.
repeats=${BENCH_REPEATS:-2}
least() {
    local best= this
    for _ in $(seq "$repeats"); do
        this=$(run "$@")
        best=$(awk -v a="$this" -v b="$best" 'BEGIN { split(a, x, " "); split(b, y, " ");
            print (b == "" || x[1] / (x[2] + 1) < y[1] / (y[2] + 1)) ? a : b }')
    done
    echo "$best"
}

idle10=$(least idle zelqor)
idle390=$(least idle zelqor --design "$work/at390.csv")
idleObserver=$(least idle observer --design "$work/at390.csv")
bareIdle10=$(least idle bare 10)
bareIdle390=$(least idle bare 390)
held=$(least held zelqor)
bareHeld=$(least held bare 10)
alt10=$(least alternating zelqor)
bareAlt10=$(least alternating bare 10)
alt390=$(least alternating zelqor --design "$work/at390.csv")
bareAlt390=$(least alternating bare 390)
observer=$(least alternating observer --design "$work/at390.csv")

row() { # NAME BUSY IDLE BARE_BUSY BARE_IDLE
    local ours bare name=$1
    ours=$(per_step "$2" "$3")
    bare=$(per_step "$4" "$5")
    # Padded by characters, not bytes: the names hold arrows.
    while [ "$(printf '%s' "$name" | wc -m)" -lt 22 ]; do name+=" "; done
    printf '%s' "$name"
    awk -v o="$ours" -v b="$bare" -v s="$(steps_of "$2")/$(steps_of "$4")" \
        'BEGIN { printf " %9s %9s %9s %8.3f\n", s, o, b, o / b }'
}
printf '%-22s %9s %9s %9s %8s\n' scenario steps "ours k" "bare k" ratio
row "held ↑ from 10" "$held" "$idle10" "$bareHeld" "$bareIdle10"
row "↑↓ at 10" "$alt10" "$idle10" "$bareAlt10" "$bareIdle10"
row "↑↓ at 390" "$alt390" "$idle390" "$bareAlt390" "$bareIdle390"
row "observer ↑↓ at 390" "$observer" "$idleObserver" "$bareAlt390" "$bareIdle390"
echo "(k instructions per step: busy run less an idle run of ${seconds} s, over the steps made, the least of" \
    "$repeats runs each; steps: ours/bare)"

# The latency from a key to the screen.
# latency DISPLAY RECT [ARGS...]: runs one display without valgrind, sends it the keys, closes it,
# checks the steps it made, and appends each key's latency (ms) to $work/latency.DISPLAY.ARGS.
keys=200
latency() {
    local display=$1 rect=$2
    shift 2
    local name="$display $*"
    local samples="$work/latency.${name//[^a-zA-Z0-9]/}" tag=$display.latency.$RANDOM
    local command=() open=() close=()
    display_command "$display" "$tag" "$@"
    (cd "$work" && "${command[@]}" 2>"$work/$tag.log" >"$work/$tag.out") &
    local program=$!
    local window
    window=$(focus_window)
    sleep 1
    [ ${#open[@]} -eq 0 ] || { xdotool key "${open[@]}" && sleep 1; }
    "$build/bench/bench_keylatency" --samples "$window" "$rect" "$keys" 40 >"$work/$tag.latency"
    xdotool key --delay 200 "${close[@]}"
    wait "$program"
    local steps
    steps=$(steps_made "$display" "$tag")
    [ "$steps" = "$keys" ] || { echo "bench-step.sh: $display $* made $steps steps for $keys keys" >&2; exit 1; }
    sed -n 's/^sample \([0-9.]*\) .*/\1/p' "$work/$tag.latency" >>"$samples"
    echo "$samples"
}

# The comparison panel, in the window as in the bare window; on the observer's display (full screen
# on the 1100 × 760 Xvfb, the figures 424 apart as by default) the span of both figures, whichever
# side the test figure is on.
panel=512,56,400,400
figures=138,180,824,400
for _ in $(seq "${LATENCY_REPEATS:-3}"); do
    lat10=$(latency zelqor "$panel")
    bareLat10=$(latency bare "$panel" 10)
    lat390=$(latency zelqor "$panel" --design "$work/at390.csv")
    bareLat390=$(latency bare "$panel" 390)
    latObserver=$(latency observer "$figures" --design "$work/at390.csv")
done

# quantile FILE P: the P-quantile of the latencies in FILE (nearest rank).
quantile() {
    sort -g "$1" | awk -v p="$2" '{ x[NR] = $1 } END { k = int(p * NR); if (k < p * NR) ++k; if (k < 1) k = 1;
        printf "%.3f", x[k] }'
}
median() {
    sort -g "$1" | awk '{ x[NR] = $1 } END { printf "%.3f", NR % 2 ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2 }'
}
latencyRow() { # NAME OURS BARE
    local name=$1
    while [ "$(printf '%s' "$name" | wc -m)" -lt 22 ]; do name+=" "; done
    local ours bare
    ours=$(median "$2")
    bare=$(median "$3")
    printf '%s' "$name"
    awk -v o="$ours" -v b="$bare" -v op="$(quantile "$2" 0.9)" -v bp="$(quantile "$3" 0.9)" -v n="$(wc -l <"$2")" \
        'BEGIN { printf " %9d %9.3f %9.3f %8.3f %9.3f %9.3f\n", n, o, b, o / b, op, bp }'
}
echo
printf '%-22s %9s %9s %9s %8s %9s %9s\n' "key to screen" keys "ours ms" "bare ms" ratio "ours p90" "bare p90"
latencyRow "↑↓ at 10" "$lat10" "$bareLat10"
latencyRow "↑↓ at 390" "$lat390" "$bareLat390"
latencyRow "observer ↑↓ at 390" "$latObserver" "$bareLat390"
echo "(ms from a key sent by XTest to the first damage in the comparison's pixels, medians and 90th" \
    "percentiles of the keys of ${LATENCY_REPEATS:-3} runs each, pooled; no valgrind)"
