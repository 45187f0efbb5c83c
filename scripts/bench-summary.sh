#!/usr/bin/env bash
# zelqor-summary against awk (mawk, Debian's default awk) and DuckDB on generated results files,
# all timed in the same run: 10^4 to 10^7 rows with participants growing with the rows (40 rows
# each), and 1,000 files of 1,000 rows. The files are written by the program's own row writer
# with a fixed seed (bench/summaryinput.cpp); the awk program (bench/summary.awk) and the DuckDB
# query (bench/summary-duckdb.mjs, run by Debian's nodejs with DuckDB's Node.js client, which the
# script installs with npm into build-release/duckdb-reference) count the same trials and group
# them the same way, and their groups must be ours to the last printed digit. DuckDB runs once
# with as many threads as the machine has cores and once with one; `wc -l` on the same files is
# the floor of reading them. The tools run in turn, REPEATS times (default 3), and each figure is
# the median of its runs: wall time and peak resident memory.
# Usage: scripts/bench-summary.sh [BUILD_DIR]   (default build-release)
#        SUMMARY_ROWS="10000 100000" limits the single-file inputs; SUMMARY_FILES=0 skips the
#        1,000 files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
for tool in mawk /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench-summary.sh: $tool is missing (make deps)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk_program=$(realpath bench/summary.awk)

repeats=${REPEATS:-3}
cores=$(nproc)
duck_dir="$build/duckdb-reference"
if [ ! -d "$duck_dir/node_modules/@duckdb/node-api" ]; then
    if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
        sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get install -y -o DPkg::Lock::Timeout=900 nodejs npm
    fi
    mkdir -p "$duck_dir"
    npm install --silent --no-audit --no-fund --prefix "$duck_dir" @duckdb/node-api >/dev/null
fi
cp bench/summary-duckdb.mjs "$duck_dir/"
duck_version=$(node -e 'console.log(require(process.argv[1]).version)' "$duck_dir/node_modules/@duckdb/node-api/package.json")

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs every tool of the case REPEATS times in turn; leaves "seconds KiB" runs in $work/<tool>.
run_tools() { # dir
    local dir=$1
    rm -f "$work"/*.runs
    for _ in $(seq "$repeats"); do
        for tool in ours awk duck duck1 wc; do
            case $tool in
            ours) set -- sh -c '"$1" "$2"/*.csv --csv "$3" >/dev/null 2>&1' - "$build/zelqor-summary" "$dir" "$work/ours.csv" ;;
            awk) set -- sh -c 'mawk -f "$1" "$2"/*.csv >"$3"' - "$awk_program" "$dir" "$work/awk.csv" ;;
            duck) set -- sh -c 'node "$1" "$2" "$3" "$4"/*.csv' - "$duck_dir/summary-duckdb.mjs" "$cores" "$work/duck.csv" "$dir" ;;
            duck1) set -- sh -c 'node "$1" 1 "$2" "$3"/*.csv' - "$duck_dir/summary-duckdb.mjs" "$work/duck1.csv" "$dir" ;;
            wc) set -- sh -c 'wc -l "$1"/*.csv >/dev/null' - "$dir" ;;
            esac
            /usr/bin/time -f '%e %M' -o "$work/time" "$@"
            cat "$work/time" >>"$work/$tool.runs"
        done
    done
}
figure() { # tool field: the median of the field (1 seconds, 2 KiB)
    cut -d' ' -f"$2" "$work/$1.runs" | median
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
          start = $c["direction"] == "all" ? "all" : $c["start_size"]
          key = $c["participant"] "," $c["condition"] "," $c["test_side"] "," $c["inducing_side"] "," position "," start
          pse = start == "all" ? $c["pse"] : ""
          ++ours_rows
          if (!(key in awk_n) || awk_n[key] != $c["n"] || far(awk_mean[key], $c["mean"]) || far(awk_sd[key], $c["sd"]) ||
              far(awk_pse[key], pse))
              print "ours " key "," $c["n"] "," $c["mean"] "," $c["sd"] "," pse " awk " awk_n[key] "," awk_mean[key] \
                    "," awk_sd[key] "," awk_pse[key] }
        END { if (ours_rows != awk_rows) print ours_rows " rows, awk " awk_rows }' "$2" "$1"
}

echo "DuckDB $duck_version (Node.js client) with $cores threads (all cores) and with 1; medians of $repeats runs, the tools in turn"
printf '%-22s %7s %7s %7s %7s %7s | %6s %6s %6s %6s | %7s %7s %6s\n' input "ours s" "awk s" "duck s" "duck1 s" "wc s" \
    "/awk" "/duck" "/duck1" "/wc" "ours M" "duck M" "/duck"
case_() { # name rows files
    local dir="$work/input"
    "$build/bench/bench_summaryinput" "$2" "$3" "$dir"
    run_tools "$dir"
    for reference in awk duck duck1; do
        compare "$work/ours.csv" "$work/$reference.csv" >"$work/diff"
        if [ -s "$work/diff" ]; then
            echo "bench-summary.sh: $1: the groups differ from $reference's:" >&2
            head -n 10 "$work/diff" >&2
            exit 1
        fi
    done
    awk -v name="$1" -v o="$(figure ours 1)" -v a="$(figure awk 1)" -v d="$(figure duck 1)" -v d1="$(figure duck1 1)" \
        -v w="$(figure wc 1)" -v om="$(figure ours 2)" -v dm="$(figure duck 2)" 'BEGIN {
        printf "%-22s %7.2f %7.2f %7.2f %7.2f %7.2f | %5.2fx %5.2fx %5.2fx %5.1fx | %7.1f %7.1f %5.2fx\n", name, o, a, d, d1, w,
            o / a, o / d, o / d1, (w > 0 ? o / w : 0), om / 1024, dm / 1024, om / dm
    }'
    rm -rf "$dir"
}
for rows in ${SUMMARY_ROWS:-10000 100000 1000000 10000000}; do
    case_ "$rows rows" "$rows" 1
done
[ "${SUMMARY_FILES:-1}" = 0 ] || case_ "1,000 files of 1,000 rows" 1000000 1000
echo "the same groups as awk's and DuckDB's in every case; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
