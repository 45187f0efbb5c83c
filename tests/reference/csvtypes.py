# How pandas.read_csv reads the summary's CSV files: every column's dtype against the one expected
# (the same files as csvtypes.R; see csvtypes.sh).
import sys

import pandas

folder = sys.argv[1]
TEXT, INT, FLOAT = "object", "int64", "float64"
one = dict(participant=TEXT, session=INT, display=TEXT, condition=TEXT, test_side=INT,
           inducing_side=INT, test_position=TEXT, start_size=FLOAT, direction=TEXT, n=INT,
           mean=FLOAT, sd=FLOAT, pse=FLOAT, ce=FLOAT, magnitude_pct=FLOAT, pse_mm=FLOAT,
           ce_mm=FLOAT, pse_deg=FLOAT, ce_deg=FLOAT, balanced=INT)
expected = {
    "one.csv": one,
    "forty.csv": one,
    "across.csv": dict(condition=TEXT, session=INT, display=TEXT, test_side=INT, inducing_side=INT,
                       test_position=TEXT, method=TEXT, n=INT, pse=FLOAT, sd=FLOAT, sem=FLOAT,
                       level=FLOAT, pse_ci_low=FLOAT, pse_ci_high=FLOAT, ce=FLOAT,
                       ce_ci_low=FLOAT, ce_ci_high=FLOAT, magnitude_pct=FLOAT, t=FLOAT, df=INT,
                       p=FLOAT, pse_mm=FLOAT, ce_mm=FLOAT, pse_deg=FLOAT, ce_deg=FLOAT),
    "wide.csv": dict(participant=TEXT, session=INT, pse_i30=FLOAT, pse_i60=FLOAT, pse_i90=FLOAT,
                     pse_i120=FLOAT, pse_i150=FLOAT),
    "across-quality.csv": dict(participant=TEXT, session=INT, excluded=INT, counted=INT,
                               left_out=INT, closed=INT, untouched=INT, practice=INT,
                               no_integer_size=INT, median_trial_ms=FLOAT, reversal_share=FLOAT,
                               within_sd=FLOAT, flagged_pses=INT),
}
bad = 0
for name, want in expected.items():
    frame = pandas.read_csv(f"{folder}/{name}")
    got = {column: str(dtype) for column, dtype in frame.dtypes.items()}
    if list(got) != list(want):
        print(name, ": columns", ",".join(got))
        bad += 1
        continue
    # A float column of whole numbers may read as int64 (a median of odd many trial times).
    wrong = [c for c in want if got[c] != want[c] and not (want[c] == FLOAT and got[c] == INT)]
    # start_size: empty on the line of all trials, so pandas reads it as float64 (NaN); as an
    # integer column it reads with dtype={"start_size": "Int64"}.
    if name in ("one.csv", "forty.csv"):
        nullable = pandas.read_csv(f"{folder}/{name}", dtype={"start_size": "Int64"})
        if str(nullable["start_size"].dtype) != "Int64":
            wrong.append("start_size (Int64)")
    status = "every column as expected" if not wrong else "; ".join(f"{c} read as {got.get(c)}" for c in wrong)
    print(f"{name:20} {len(frame):3d} rows, {len(frame.columns):2d} columns: {status}")
    bad += len(wrong)
sys.exit(0 if bad == 0 else 1)
