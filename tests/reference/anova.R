# The expected numbers of tst_rmanova, tst_contrasts and tst_effectsize, from R's afex (the
# repeated-measures ANOVA), emmeans (polynomial contrasts and Holm-adjusted pairs, on afex's
# multivariate model) and effectsize (Cohen's dz with its noncentral-t interval), on two data sets:
#   study: the worked study in docs/study (four participants, inducing side 30 to 150 px), each
#          participant's balanced PSE per condition computed here from the results files;
#   twoway: seven participants, inducing side 30/60/90 px by test position left/right, P5 missing
#          one condition (left out as a complete case).
# Run from the repository's root:  Rscript tests/reference/anova.R > tests/reference/anova.Rout
suppressPackageStartupMessages({
    library(afex)
    library(emmeans)
    library(effectsize)
})
afex_options(emmeans_model = "multivariate")
options(width = 200)
full <- function(x) formatC(x, digits = 10, format = "g")
show <- function(label, x) cat(label, paste(full(x), collapse = " "), "\n")

# Each participant's balanced PSE per condition: trials ended with the Next-trial button, changed
# at least once, no practice; the mean of the starting sizes' means.
read_study <- function(folder) {
    files <- list.files(folder, pattern = "\\.csv$", full.names = TRUE)
    trials <- do.call(rbind, lapply(files, read.csv, stringsAsFactors = FALSE))
    kept <- subset(trials, ended_by == "next" & !is.na(first_change_ms) & practice == 0 & !is.na(adjusted_size))
    starts <- aggregate(adjusted_size ~ participant + inducing_side + test_side + start_size, kept, mean)
    aggregate(cbind(pse = adjusted_size) ~ participant + inducing_side + test_side, starts, mean)
}

# The direction of approach: per participant and condition the mean from the larger starting size
# minus the mean from the smaller, then over participants.
approach <- function(folder) {
    files <- list.files(folder, pattern = "\\.csv$", full.names = TRUE)
    trials <- do.call(rbind, lapply(files, read.csv, stringsAsFactors = FALSE))
    kept <- subset(trials, ended_by == "next" & !is.na(first_change_ms) & practice == 0 & !is.na(adjusted_size))
    starts <- aggregate(adjusted_size ~ participant + inducing_side + start_size, kept, mean)
    cat("-- direction of approach (start 60 minus start 10)\n")
    for (side in sort(unique(starts$inducing_side))) {
        s <- starts[starts$inducing_side == side, ]
        high <- s[s$start_size == 60, ]
        low <- s[s$start_size == 10, ]
        d <- high$adjusted_size[order(high$participant)] - low$adjusted_size[order(low$participant)]
        t <- t.test(d)
        dz <- cohens_d(d, mu = 0, ci = 0.95)
        show(sprintf("  i%d mean sd t df p ci dz dz_ci:", side),
             c(mean(d), sd(d), t$statistic, t$parameter, t$p.value, t$conf.int, dz$Cohens_d, dz$CI_low, dz$CI_high))
    }
}

anova_numbers <- function(fit) {
    cat("-- anova (uncorrected)\n")
    a <- anova(fit, es = c("ges", "pes"), correction = "none")
    for (k in seq_len(nrow(a))) {
        cat(rownames(a)[k], "\n")
        show("  df_num df_den F p:", c(a[k, "num Df"], a[k, "den Df"], a[k, "F"], a[k, "Pr(>F)"]))
        show("  ges pes:", c(a[k, "ges"], a[k, "pes"]))
    }
    s <- summary(fit)
    cat("-- sphericity\n")
    print(s$sphericity.tests, digits = 10)
    print(s$pval.adjustments, digits = 10)
}

# emmeans's own print rounds; a plain data frame keeps the digits.
plain <- function(x) {
    x <- as.data.frame(x)
    class(x) <- "data.frame"
    print(x, digits = 10)
}

within_tests <- function(fit, means, cells) {
    emm <- emmeans(fit, means)
    cat("-- polynomial contrasts\n")
    plain(contrast(emm, "poly"))
    cat("-- coefficients\n")
    print(coef(contrast(emm, "poly")))
    cat("-- pairs, Holm\n")
    holm <- as.data.frame(pairs(emmeans(fit, cells), adjust = "holm"))
    none <- as.data.frame(pairs(emmeans(fit, cells), adjust = "none"))
    holm$p.none <- none$p.value
    plain(holm)
}

dz_pairs <- function(wide) {
    cat("-- dz of each pair (complete cases)\n")
    cells <- colnames(wide)
    for (a in seq_along(cells)) for (b in seq_along(cells)) if (a < b) {
        d <- cohens_d(wide[, a], wide[, b], paired = TRUE, ci = 0.95)
        show(sprintf("  %s - %s:", cells[a], cells[b]), c(d$Cohens_d, d$CI_low, d$CI_high))
    }
}

dz_zero <- function(long) {
    cat("-- dz of CE against 0 per condition (every participant with the condition)\n")
    for (cell in unique(long$cell)) {
        ce <- long$pse[long$cell == cell] - long$test_side[long$cell == cell]
        d <- cohens_d(ce, mu = 0, ci = 0.95)
        show(sprintf("  %s n=%d:", cell, length(ce)), c(d$Cohens_d, d$CI_low, d$CI_high))
    }
}

slopes <- function(wide_by_side, x) {
    cat("-- slope of CE against the inducing side (per participant, then t-test)\n")
    s <- apply(wide_by_side, 1, function(y) coef(lm(y ~ x))[2])
    show("  slopes:", s)
    t <- t.test(s)
    show("  mean se t df p ci:", c(mean(s), sd(s) / sqrt(length(s)), t$statistic, t$parameter, t$p.value, t$conf.int))
}

cat("==== study (docs/study)\n")
study <- read_study("docs/study")
study$inducing <- factor(study$inducing_side)
study <- study[order(study$participant, study$inducing_side), ]
print(study, digits = 10)
fit <- aov_ez(id = "participant", dv = "pse", data = study, within = "inducing")
anova_numbers(fit)
cat("-- as afex reports it by default (Greenhouse-Geisser)\n")
print(anova(fit), digits = 10)
within_tests(fit, ~inducing, ~inducing)
wide <- reshape(study[, c("participant", "inducing_side", "pse")], idvar = "participant",
                timevar = "inducing_side", direction = "wide")
wide_m <- as.matrix(wide[, -1])
dz_pairs(wide_m)
study$cell <- paste0("i", study$inducing_side)
dz_zero(study)
slopes(wide_m - 30, c(30, 60, 90, 120, 150))
approach("docs/study")

cat("\n==== twoway (inducing side by test position, P5 without i60 right)\n")
twoway <- read.table(header = TRUE, text = "
participant inducing_side position pse
P1 30 left 30.5
P1 30 right 30.9
P1 60 left 31.8
P1 60 right 32.6
P1 90 left 33.1
P1 90 right 33.0
P2 30 left 29.8
P2 30 right 30.7
P2 60 left 32.4
P2 60 right 33.9
P2 90 left 34.2
P2 90 right 35.6
P3 30 left 30.1
P3 30 right 30.0
P3 60 left 31.0
P3 60 right 31.7
P3 90 left 32.9
P3 90 right 32.2
P4 30 left 31.2
P4 30 right 31.9
P4 60 left 33.5
P4 60 right 33.1
P4 90 left 33.4
P4 90 right 35.0
P5 30 left 30.3
P5 30 right 30.8
P5 60 left 32.0
P5 90 left 33.7
P5 90 right 34.1
P6 30 left 29.6
P6 30 right 30.4
P6 60 left 30.9
P6 60 right 32.8
P6 90 left 31.5
P6 90 right 33.9
P7 30 left 30.8
P7 30 right 31.5
P7 60 left 32.7
P7 60 right 32.3
P7 90 left 34.8
P7 90 right 34.4
")
twoway$test_side <- 30
twoway$inducing <- factor(twoway$inducing_side)
twoway$position <- factor(twoway$position, levels = c("left", "right"))
fit2 <- suppressWarnings(aov_ez(id = "participant", dv = "pse", data = twoway, within = c("inducing", "position")))
anova_numbers(fit2)
within_tests(fit2, ~inducing, ~inducing * position)
complete <- subset(twoway, participant != "P5")
complete$cell <- paste0("i", complete$inducing_side, "_", complete$position)
wide2 <- reshape(complete[, c("participant", "cell", "pse")], idvar = "participant", timevar = "cell",
                 direction = "wide")
wide2_m <- as.matrix(wide2[, c("pse.i30_left", "pse.i30_right", "pse.i60_left", "pse.i60_right", "pse.i90_left",
                               "pse.i90_right")])
dz_pairs(wide2_m)
twoway$cell <- paste0("i", twoway$inducing_side, "_", twoway$position)
dz_zero(twoway)
by_side <- sapply(c(30, 60, 90), function(s) rowMeans(wide2_m[, grep(paste0("i", s, "_"), colnames(wide2_m))]))
slopes(by_side - 30, c(30, 60, 90))
cat("\n==== Holm's adjustment of 0.01 0.04 0.03 0.005 0.5\n")
show("  p.adjust:", p.adjust(c(0.01, 0.04, 0.03, 0.005, 0.5), "holm"))
cat("\n-- versions:", format(packageVersion("afex")), format(packageVersion("emmeans")),
    format(packageVersion("effectsize")), R.version.string, "\n")
