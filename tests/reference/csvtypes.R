# How R's read.csv reads the summary's CSV files: every column's class against the one expected.
# The files are the summary of one participant and of forty (the same header, as tst_summarytable
# requires), and the tables across participants, wide, and of data quality, of the worked study.
# Run from the repository's root:
#   sh tests/reference/csvtypes.sh     (writes the files with build/zelqor-summary, runs R and pandas)
args <- commandArgs(trailingOnly = TRUE)
folder <- args[1]
expected <- list(
    "one.csv" = c(participant = "character", session = "integer", display = "character",
                  condition = "character", test_side = "integer", inducing_side = "integer",
                  test_position = "character", start_size = "integer", direction = "character",
                  n = "integer", mean = "numeric", sd = "numeric", pse = "numeric", ce = "numeric",
                  magnitude_pct = "numeric", pse_mm = "numeric", ce_mm = "numeric",
                  pse_deg = "numeric", ce_deg = "numeric", balanced = "integer"),
    "across.csv" = c(condition = "character", session = "integer", display = "character",
                     test_side = "integer", inducing_side = "integer", test_position = "character",
                     method = "character", n = "integer", pse = "numeric", sd = "numeric",
                     sem = "numeric", level = "numeric", pse_ci_low = "numeric",
                     pse_ci_high = "numeric", ce = "numeric", ce_ci_low = "numeric",
                     ce_ci_high = "numeric", magnitude_pct = "numeric", t = "numeric",
                     df = "integer", p = "numeric", pse_mm = "numeric", ce_mm = "numeric",
                     pse_deg = "numeric", ce_deg = "numeric"),
    "wide.csv" = c(participant = "character", session = "integer", pse_i30 = "numeric",
                   pse_i60 = "numeric", pse_i90 = "numeric", pse_i120 = "numeric",
                   pse_i150 = "numeric"),
    "across-quality.csv" = c(participant = "character", session = "integer", excluded = "integer",
                             counted = "integer", left_out = "integer", closed = "integer",
                             untouched = "integer", practice = "integer", no_integer_size = "integer",
                             median_trial_ms = "numeric", reversal_share = "numeric",
                             within_sd = "numeric", flagged_pses = "integer")
)
expected[["forty.csv"]] <- expected[["one.csv"]]
# An integer column R may also read as numeric (a median of two trial times ends in .5).
numeric_ok <- function(want, got) want == "numeric" && got == "integer"
bad <- 0
for (name in names(expected)) {
    frame <- read.csv(file.path(folder, name), stringsAsFactors = FALSE)
    want <- expected[[name]]
    got <- vapply(frame, function(column) class(column)[1], "")
    if (!identical(names(got), names(want))) {
        cat(name, ": columns", paste(names(got), collapse = ","), "\n")
        bad <- bad + 1
        next
    }
    wrong <- names(want)[want != got & !mapply(numeric_ok, want, got)]
    cat(sprintf("%-20s %3d rows, %2d columns: %s\n", name, nrow(frame), ncol(frame),
                if (length(wrong) == 0) "every column as expected"
                else paste(wrong, got[wrong], sep = " read as ", collapse = "; ")))
    bad <- bad + length(wrong)
}
quit(status = if (bad == 0) 0 else 1)
