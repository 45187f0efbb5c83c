# The expected numbers of tests/tst_psychometric.cpp: the fits of five forced-choice data sets
# by R, printed to 10 significant digits (psychometric.Rout beside this file is its output).
# Run: Rscript tests/reference/psychometric.R > tests/reference/psychometric.Rout
#
# With the lapse 0 (or fixed), glm(cbind(yes, no) ~ side, binomial(link)): µ = −b0/b1,
# σ = 1/b1, the log-likelihood logLik() and the deviance deviance(). A fixed lapse is a binomial
# model with the link λ + (1 − 2λ)F, made here as a custom link for glm. With a free lapse,
# optim() of the same log-likelihood with L-BFGS-B over (µ, σ, λ), λ in [0, 0.1], from several
# starts, the best kept; the profile over a fine grid of λ must agree with it.
options(digits = 10)

sets <- list(
    # 7 sides, 20 trials each, a moderate slope
    moderate = data.frame(side = c(24, 27, 30, 33, 36, 39, 42),
                          n = rep(20, 7), yes = c(1, 3, 6, 11, 15, 18, 19)),
    # steep: most of the rise between two neighbouring sides, not separated
    steep = data.frame(side = c(28, 29, 30, 31, 32, 33),
                       n = c(15, 15, 15, 15, 15, 15), yes = c(0, 1, 3, 13, 14, 15)),
    # shallow: a slow rise over a wide range, unequal trial counts
    shallow = data.frame(side = c(10, 20, 30, 40, 50, 60, 70, 80),
                         n = c(12, 10, 14, 9, 11, 13, 10, 12), yes = c(3, 4, 5, 5, 6, 8, 7, 9)),
    # a staircase's sides: many trials near the PSE, few at the ends, odd sides
    staircase = data.frame(side = c(29, 30, 31, 32, 33, 34, 35, 36, 37),
                           n = c(2, 5, 11, 19, 24, 18, 10, 6, 3), yes = c(0, 1, 3, 7, 12, 12, 8, 5, 3)),
    # lapses at both ends: wrong answers far from the PSE
    lapses = data.frame(side = c(20, 24, 28, 32, 36, 40, 44, 48),
                        n = rep(40, 8), yes = c(3, 2, 8, 17, 30, 37, 36, 38))
)

fit_glm <- function(d, link) {
    m <- glm(cbind(yes, n - yes) ~ side, family = binomial(link), data = d,
             control = glm.control(epsilon = 1e-14, maxit = 100))
    b <- coef(m)
    c(mu = unname(-b[1] / b[2]), sigma = unname(1 / b[2]), loglik = as.numeric(logLik(m)),
      deviance = deviance(m))
}

cdf <- list(probit = pnorm, logit = plogis)
pdf <- list(probit = dnorm, logit = dlogis)
qf <- list(probit = qnorm, logit = qlogis)

# A binomial link with a fixed lapse: P = lambda + (1 - 2 lambda) F(eta).
lapse_link <- function(link, lambda) {
    F <- cdf[[link]]; f <- pdf[[link]]; Q <- qf[[link]]
    structure(list(
        linkfun = function(mu) Q((mu - lambda) / (1 - 2 * lambda)),
        linkinv = function(eta) lambda + (1 - 2 * lambda) * F(eta),
        mu.eta = function(eta) (1 - 2 * lambda) * f(eta),
        valideta = function(eta) TRUE,
        name = paste0(link, " with lapse ", lambda)), class = "link-glm")
}

fit_fixed_lapse <- function(d, link, lambda) {
    # Started from the lapse-0 fit: glm's own start, (yes + 1/2)/(n + 1), can lie below the lapse.
    start <- coef(glm(cbind(yes, n - yes) ~ side, family = binomial(link), data = d))
    m <- glm(cbind(yes, n - yes) ~ side, family = binomial(lapse_link(link, lambda)), data = d,
             start = start, control = glm.control(epsilon = 1e-14, maxit = 200))
    b <- coef(m)
    c(mu = unname(-b[1] / b[2]), sigma = unname(1 / b[2]), loglik = as.numeric(logLik(m)),
      deviance = deviance(m))
}

loglik <- function(d, link, mu, sigma, lambda) {
    p <- lambda + (1 - 2 * lambda) * cdf[[link]]((d$side - mu) / sigma)
    sum(dbinom(d$yes, d$n, p, log = TRUE))
}

fit_free_lapse <- function(d, link) {
    start <- fit_glm(d, link)
    best <- NULL
    for (lambda in c(0, 0.01, 0.02, 0.05, 0.08, 0.1)) {
        o <- optim(c(start[["mu"]], start[["sigma"]], lambda),
                   function(x) -loglik(d, link, x[1], x[2], x[3]),
                   method = "L-BFGS-B", lower = c(-Inf, 1e-6, 0), upper = c(Inf, Inf, 0.1),
                   control = list(factr = 1, pgtol = 0, maxit = 10000, parscale = c(1, 1, 0.01)))
        if (is.null(best) || o$value < best$value) best <- o
    }
    x <- best$par
    # The profile: for each lapse on a grid the best µ and σ; its maximum must be optim's.
    profile <- sapply(seq(0, 0.1, by = 0.0005), function(lambda)
        -optim(x[1:2], function(y) -loglik(d, link, y[1], y[2], lambda))$value)
    stopifnot(max(profile) <= -best$value + 1e-6)
    p <- x[3] + (1 - 2 * x[3]) * cdf[[link]]((d$side - x[1]) / x[2])
    observed <- d$yes / d$n
    saturated <- sum(dbinom(d$yes, d$n, observed, log = TRUE))
    c(mu = x[1], sigma = x[2], lambda = x[3], loglik = -best$value,
      deviance = 2 * (saturated + best$value))
}

for (name in names(sets)) {
    d <- sets[[name]]
    for (link in c("probit", "logit")) {
        cat(sprintf("%-9s %-6s lapse 0     %s\n", name, link,
                    paste(sprintf("%s=%.10g", names(fit_glm(d, link)), fit_glm(d, link)), collapse = " ")))
        r <- fit_fixed_lapse(d, link, 0.04)
        cat(sprintf("%-9s %-6s lapse 0.04  %s\n", name, link,
                    paste(sprintf("%s=%.10g", names(r), r), collapse = " ")))
        r <- fit_free_lapse(d, link)
        cat(sprintf("%-9s %-6s lapse free  %s\n", name, link,
                    paste(sprintf("%s=%.10g", names(r), r), collapse = " ")))
    }
}

# The bootstrap's goodness of fit: the share of deviances at or above the observed one in data
# sets simulated from the fitted observer (rbinom) and refitted by glm, 4,000 of them, with R's
# own generator (the share's standard error is below 0.008); and the χ² p of the deviance.
set.seed(1)
for (name in c("lapses", "moderate")) {
    d <- sets[[name]]
    for (link in c("probit", "logit")) {
        m <- glm(cbind(yes, n - yes) ~ side, family = binomial(link), data = d)
        p <- fitted(m)
        simulated <- replicate(4000, {
            y <- rbinom(nrow(d), d$n, p)
            deviance(suppressWarnings(glm(cbind(y, d$n - y) ~ d$side, family = binomial(link))))
        })
        cat(sprintf("%-9s %-6s goodness of fit %.4f (chi-square p %.4f)\n", name, link,
                    mean(simulated >= deviance(m)),
                    pchisq(deviance(m), nrow(d) - 2, lower.tail = FALSE)))
    }
}
