#!/bin/sh
# Writes the summary's CSV files of the worked study (one participant, forty made from its four,
# across participants, wide, data quality) with build/zelqor-summary and reads them with R's
# read.csv and pandas. Run from the repository's root; needs r-base-core and python3-pandas:
#   sh tests/reference/csvtypes.sh > tests/reference/csvtypes.out
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
summary=build/zelqor-summary
"$summary" docs/study/P01_1.csv --csv "$out/one.csv" > /dev/null 2>&1
for k in $(seq 1 40); do
    source=docs/study/P0$(( (k - 1) % 4 + 1 ))_1.csv
    id=$(printf 'S%02d' "$k")
    sed "2,\$s/^P0[1-4],/$id,/" "$source" > "$out/$id.csv"
done
"$summary" "$out"/S*.csv --csv "$out/forty.csv" > /dev/null 2>&1
"$summary" docs/study/*.csv --across --quality --csv "$out/across.csv" --csv-wide "$out/wide.csv" > /dev/null 2>&1
[ "$(head -1 "$out/one.csv")" = "$(head -1 "$out/forty.csv")" ] && echo "one.csv and forty.csv: the same header"
echo "R $(Rscript -e 'cat(R.version$major, R.version$minor, sep = ".")'):"
Rscript tests/reference/csvtypes.R "$out"
echo "pandas $(/usr/bin/python3 -c 'import pandas; print(pandas.__version__)'):"
/usr/bin/python3 tests/reference/csvtypes.py "$out"
