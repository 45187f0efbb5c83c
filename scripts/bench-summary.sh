#!/usr/bin/env bash
# zelqor-summary against awk (mawk, Debian's default awk) on generated results files, each timed
# in the same run: 10^4, 10^5 and 10^6 rows with participants growing with the rows (40 rows
# each), and 1,000 files of 1,000 rows. The files are written by the program's own row writer
# with a fixed seed (bench/summaryinput.cpp); the awk program (bench/summary.awk) counts the same
# trials and groups them the same way, and its groups must be ours to the last printed digit.
# Prints each input's wall time and peak memory for both (the best of three runs) and the ratio.
# Usage: scripts/bench-summary.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
for tool in mawk /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench-summary.sh: $tool is missing (make deps)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk_program=$(realpath bench/summary.awk)

best() { # best of three: prints "seconds KiB" of the fastest run of the command
    local fastest=
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %M' -o "$work/time" "$@"
        if [ -z "$fastest" ] || awk -v a="$(cut -d' ' -f1 "$work/time")" -v b="${fastest% *}" 'BEGIN { exit !(a < b) }'; then
            fastest=$(cat "$work/time")
        fi
    done
    echo "$fastest"
}

# Our CSV against the awk program's rows: the same groups (participant, condition, sides,
# position, starting size or "all") with the same n, and mean, SD and PSE within one unit of the
# last printed digit (printf's %.2f rounds an exact half to even, the summary away from zero, and
# awk adds the means in another order). Prints what differs.
compare() { # ours.csv awk.csv
    mawk -F, 'function far(a, b) { return (a == "") != (b == "") || (a != "" && (a - b > 0.0100001 || b - a > 0.0100001)) }
        FNR == NR { key = $1 "," $2 "," $3 "," $4 "," $5 "," $6; awk_n[key] = $7; awk_mean[key] = $8; awk_sd[key] = $9
                    awk_pse[key] = $10; ++awk_rows; next }
        FNR == 1 { for (k = 1; k <= NF; ++k) c[$k] = k; next }
        { sub(/\r$/, "")
          position = ("test_position" in c) ? $c["test_position"] : "left"
          key = $c["participant"] "," $c["condition"] "," $c["test_side"] "," $c["inducing_side"] "," position "," \
                $c["start_size"]
          pse = $c["start_size"] == "all" ? $c["pse"] : ""
          ++ours_rows
          if (!(key in awk_n) || awk_n[key] != $c["n"] || far(awk_mean[key], $c["mean"]) || far(awk_sd[key], $c["sd"]) ||
              far(awk_pse[key], pse))
              print "ours " key "," $c["n"] "," $c["mean"] "," $c["sd"] "," pse " awk " awk_n[key] "," awk_mean[key] \
                    "," awk_sd[key] "," awk_pse[key] }
        END { if (ours_rows != awk_rows) print ours_rows " rows, awk " awk_rows }' "$2" "$1"
}

printf '%-28s %9s %9s %7s %10s %10s %7s\n' input "ours s" "awk s" ratio "ours MiB" "awk MiB" ratio
case_() { # name rows files
    local dir="$work/$1"
    "$build/bench/bench_summaryinput" "$2" "$3" "$dir"
    local ours awk_
    ours=$(best sh -c '"$1" "$2"/*.csv --csv "$3" >/dev/null 2>&1' - "$build/zelqor-summary" "$dir" "$work/ours.csv")
    awk_=$(best sh -c 'mawk -f "$1" "$2"/*.csv >"$3"' - "$awk_program" "$dir" "$work/awk.csv")
    compare "$work/ours.csv" "$work/awk.csv" >"$work/diff"
    if [ -s "$work/diff" ]; then
        echo "bench-summary.sh: $1: the groups differ from awk's:" >&2
        head -n 10 "$work/diff" >&2
        exit 1
    fi
    awk -v name="$1" -v o="$ours" -v a="$awk_" 'BEGIN {
        split(o, x, " "); split(a, y, " ")
        printf "%-28s %9.2f %9.2f %6.2fx %10.1f %10.1f %6.2fx\n", name, x[1], y[1], x[1] / y[1], x[2] / 1024,
            y[2] / 1024, x[2] / y[2]
    }'
    rm -rf "$dir"
}
case_ "10^4 rows, 250 participants" 10000 1
case_ "10^5 rows, 2,500" 100000 1
case_ "10^6 rows, 25,000" 1000000 1
case_ "1,000 files of 1,000 rows" 1000000 1000
echo "the same groups as awk's in every case; each time the best of three runs"
