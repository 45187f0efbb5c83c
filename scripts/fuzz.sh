#!/usr/bin/env bash
# Runs every libFuzzer target of build-fuzz/ for SECONDS each (default 60), starting from the
# committed corpus in fuzz/corpus/. Fails on the first crash, leak or sanitizer report; a crashing
# input is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
mkdir -p build-fuzz/artifacts
status=0
for target in intfield figures bmp savepath results options summaryoptions study; do
    binary=build-fuzz/fuzz/fuzz_$target
    [ -x "$binary" ] || { echo "fuzz.sh: $binary is not built (make fuzz builds it)" >&2; exit 1; }
    work=$(mktemp -d)
    log=$work/log
    # New inputs go to the scratch folder first; the committed corpus is only read.
    if "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1)
        echo "fuzz_$target: $runs runs in ${seconds} s, $cov, nothing found"
    else
        echo "fuzz_$target: FAILED" >&2
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" >&2 || tail -n 30 "$log" >&2
        status=1
    fi
    rm -rf "$work"
done
exit $status
