# R's side of scripts/bench-fits.sh: the same groups fitted with glm(cbind(yes, no) ~ side,
# binomial(link)), and with glm.fit, the routine glm calls, without the model frame; prints both
# wall times in seconds, the best of three runs, and writes glm's fits (group, mu, sigma, loglik,
# and the slope's standard error over the slope, which a separation makes huge).
# Usage: Rscript bench/fitgroups.R GROUPS.csv FITS.csv probit|logit
args <- commandArgs(trailingOnly = TRUE)
d <- read.csv(args[1])
link <- args[3]
groups <- split(d, d$group)
family <- binomial(link)

best_of_three <- function(f) min(sapply(1:3, function(i) system.time(f())[["elapsed"]]))

fits <- NULL
glm_seconds <- best_of_three(function() {
    fits <<- lapply(groups, function(g)
        suppressWarnings(glm(cbind(yes, n - yes) ~ side, family = family, data = g)))
})
glm_fit_seconds <- best_of_three(function() {
    lapply(groups, function(g)
        suppressWarnings(glm.fit(cbind(1, g$side), cbind(g$yes, g$n - g$yes), family = family)))
})

out <- data.frame(group = as.integer(names(groups)),
                  mu = sapply(fits, function(m) -coef(m)[[1]] / coef(m)[[2]]),
                  sigma = sapply(fits, function(m) 1 / coef(m)[[2]]),
                  loglik = sapply(fits, function(m) as.numeric(logLik(m))),
                  se_ratio = sapply(fits, function(m) {
                      s <- coef(summary(m)); s[2, 2] / abs(s[2, 1]) }))
write.csv(out, args[2], row.names = FALSE)
cat(sprintf("%.6f %.6f\n", glm_seconds, glm_fit_seconds))
