#!/usr/bin/env bash
# The psychometric fits against R's glm on the same 25,000 groups of 100 trials (bench/fitgroups.h),
# both timed in the same run, the best of three each: the fits only, without reading or writing
# files. Checks that every fit we give equals glm's µ, σ and log-likelihood to 4 significant
# digits, and that the groups we refuse are those where glm's slope is not determined by the data
# (a separation: glm stops at a large slope whose standard error is hundreds of times the slope).
# Prints both times and the ratio, for the probit and the logit. Needs R (Rscript); without it
# only our times are printed.
# Usage: scripts/bench-fits.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-8s %10s %10s %14s %9s\n' link "ours s" "glm s" "glm.fit s" "ours/glm"
for link in probit logit; do
    ours=$("$build/bench/bench_fitgroups" "$work/groups.csv" "$work/ours.csv" "$link")
    if ! command -v Rscript >/dev/null; then
        printf '%-8s %10.3f %10s %14s %9s\n' "$link" "$ours" - - -
        continue
    fi
    read -r glm glm_fit < <(Rscript bench/fitgroups.R "$work/groups.csv" "$work/r.csv" "$link")
    # Ours against glm's, group by group: equal to 4 significant digits where we give a fit; where
    # we refuse, glm's slope must have a standard error above 10 times itself.
    mawk -F, 'function far(a, b) { d = a - b; if (d < 0) d = -d; m = (a < 0 ? -a : a); return d > 5e-5 * (m > 1e-300 ? m : 1) }
        FNR == 1 { next }
        FNR == NR { mu[$1] = $2; sigma[$1] = $3; loglik[$1] = $4; se[$1] = $5; next }
        $5 != "" { ++refused; if (!(se[$1] > 10)) { print "group " $1 ": we refuse (" $5 "), glm gives mu " mu[$1] " sigma " sigma[$1] " se/slope " se[$1]; ++bad }; next }
        { ++fitted; if (far($2, mu[$1]) || far($3, sigma[$1]) || far($4, loglik[$1])) { print "group " $1 ": ours " $2 " " $3 " " $4 ", glm " mu[$1] " " sigma[$1] " " loglik[$1]; ++bad } }
        END { printf "%d groups fitted as glm fits them, %d refused (separated)\n", fitted, refused > "/dev/stderr"; exit bad > 0 }' \
        "$work/r.csv" "$work/ours.csv" >"$work/diff" || { echo "bench-fits.sh: $link: our fits differ from glm's:" >&2; head -n 10 "$work/diff" >&2; exit 1; }
    awk -v link="$link" -v o="$ours" -v g="$glm" -v f="$glm_fit" 'BEGIN {
        printf "%-8s %10.3f %10.3f %14.3f %8.4fx  (1/%.0f of glm, 1/%.0f of glm.fit)\n", link, o, g, f, o / g, g / o, f / o }'
done
echo "each time the best of three runs; ours on one thread"
