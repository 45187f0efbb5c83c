#!/usr/bin/env bash
# A long run of the built program under its own Xvfb, outside CI: holds ↑ for 10,000 repeats,
# starts 1,000 trials and then 49,000 more, clicks the spin buttons 1,000 times and saves 500
# times, then checks what the results file recorded against what was done, and prints the resident
# memory at the start and the end, and the peak after 1,000 and after 50,000 trials, which may
# differ by at most 1 MiB (SOAK_TRIALS sets the 50,000).
# Usage: scripts/soak.sh [PROGRAM]   (default build/zelqor)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/zelqor}")
source scripts/xvfb.sh
require_tools soak.sh Xvfb xdotool xset

work=$(mktemp -d)
start_xvfb "$work"
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$app/status"; }
peak() { awk '/VmHWM/ {print $2}' "/proc/$app/status"; } # peak resident memory, kB
trials=${SOAK_TRIALS:-50000}
column() { # the named column of the CSV row given on standard input
    awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i; next } { print $c }'
}

(cd "$work" && QT_QPA_PLATFORM=xcb exec "$program" --results results.csv --seed 1 2>"$work/stderr") &
app=$!
window=$(xdotool search --sync --onlyvisible --name Zelqor | head -n1)
xdotool windowfocus --sync "$window"
sleep 1
echo "resident memory at start: $(rss)"

# Client-area points of the controls (the window stands at 4,13 with no window manager).
next=(928 613) save=(762 615) up=(601 638) down=(601 657)

# 1. Hold ↑ for over 10,000 auto-repeats at 250 per second.
xset r rate 100 250
xdotool keydown Up sleep 44 keyup Up
xset r rate
sleep 1
xdotool mousemove "${next[@]}" click 1
sleep 0.5
row=$(head -n1 "$work/results.csv"; sed -n 2p "$work/results.csv")
start=$(column start_size <<<"$row"); upSteps=$(column steps_up <<<"$row"); adjusted=$(column adjusted_size <<<"$row")
echo "held ↑: start $start, $upSteps steps up, adjusted $adjusted (start + steps: $((start + upSteps)))"
[ "$adjusted" -eq $((start + upSteps)) ] && [ "$upSteps" -ge 10000 ] || { echo "soak.sh: held-key check failed" >&2; exit 1; }

# 2. 1,000 trials.
xdotool mousemove "${next[@]}" click --repeat 1000 --delay 10 1
sleep 1
rows=$(($(wc -l <"$work/results.csv") - 1))
echo "after 1,000 more trials: $rows rows"
[ "$rows" -eq 1001 ] || { echo "soak.sh: expected 1001 rows" >&2; exit 1; }
peak1000=$(peak)
echo "peak resident memory after 1,000 trials: $peak1000 kB"

# 2b. Up to $trials trials: the memory of a whole session must not grow with its rows.
xdotool mousemove "${next[@]}" click --repeat $((trials - 1000)) --delay 10 1
for _ in $(seq 900); do
    [ $(($(wc -l <"$work/results.csv") - 1)) -ge $((trials + 1)) ] && break
    sleep 1
done
rows=$(($(wc -l <"$work/results.csv") - 1))
[ "$rows" -eq $((trials + 1)) ] || { echo "soak.sh: expected $((trials + 1)) rows, found $rows" >&2; exit 1; }
peakAll=$(peak)
echo "peak resident memory after $trials trials: $peakAll kB ($((peakAll - peak1000)) kB more than after 1,000)"
[ $((peakAll - peak1000)) -le 1024 ] || { echo "soak.sh: the peak grew by more than 1 MiB" >&2; exit 1; }

# 3. 500 clicks on each spin button, then the trial's row.
xdotool mousemove "${up[@]}" click --repeat 500 --delay 10 1
xdotool mousemove "${down[@]}" click --repeat 500 --delay 10 1
xdotool mousemove "${next[@]}" click 1
sleep 1
row=$(head -n1 "$work/results.csv"; tail -n1 "$work/results.csv")
echo "spin buttons: $(column steps_up <<<"$row") up, $(column steps_down <<<"$row") down, start $(column start_size <<<"$row"), adjusted $(column adjusted_size <<<"$row")"
[ "$(column steps_up <<<"$row")" -eq 500 ] && [ "$(column steps_down <<<"$row")" -eq 500 ] &&
    [ "$(column adjusted_size <<<"$row")" -eq "$(column start_size <<<"$row")" ] ||
    { echo "soak.sh: spin-button check failed" >&2; exit 1; }

# 4. 500 saves.
xdotool mousemove "${save[@]}" click --repeat 500 --delay 20 1
sleep 1
size=$(stat -c %s "$work/c:\\stimulus.bmp")
left=$(find "$work" -name '.zelqor-save-*' | wc -l)
echo "500 saves: the file has $size bytes, $left temporary files left"
[ "$size" -eq 480054 ] && [ "$left" -eq 0 ] || { echo "soak.sh: save check failed" >&2; exit 1; }

echo "resident memory at end: $(rss)"
kill -TERM "$app"
wait "$app" && echo "closed by SIGTERM with exit 0; $(($(wc -l <"$work/results.csv") - 1)) rows in all"
app=
