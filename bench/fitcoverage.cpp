// How often the bootstrap's interval covers the true PSE: data sets of a known observer by the
// method of constant stimuli (probit, µ = 33 px, σ = 3 px, no lapses; 7 sides from 27 to 39 px,
// 20 trials each), each fitted and bootstrapped, and the share of the intervals at the level
// that contain 33 px printed with its binomial standard error, with the same for the JND; at the
// default 95 % over 1,000 data sets it fails (exit 1) unless the PSE's share is 93 % to 97 %.
// Usage: bench_fitcoverage [DATA_SETS [REPLICATES [LEVEL [JOBS]]]]   (default 1000 1000 0.95 2)
#include "fitcoverage.h"
#include "analysis/psychometric.h"
#include "analysis/psychometricbootstrap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    CoverageRun run;
    run.dataSets = argc > 1 ? std::atoi(argv[1]) : 1000;
    run.replicates = argc > 2 ? std::atoi(argv[2]) : 1000;
    run.level = argc > 3 ? std::atof(argv[3]) : 0.95;
    run.jobs = argc > 4 ? std::atoi(argv[4]) : 2;
    if (run.dataSets < 1 || run.replicates < 1 || !(run.level > 0 && run.level < 1)) {
        std::fprintf(stderr, "usage: bench_fitcoverage [DATA_SETS [REPLICATES [LEVEL [JOBS]]]]\n");
        return 2;
    }
    const Coverage c = bootstrapCoverage(run);
    const int n = c.intervals;
    const double pse = double(c.pseCovered) / n, jnd = double(c.jndCovered) / n;
    std::printf("%d data sets of %d trials, %d replicates each, %.0f %% intervals\n", run.dataSets,
                7 * run.trialsPerSide, run.replicates, 100 * run.level);
    std::printf("no fit: %d data sets; no interval: %d; replicates without a fit: %lld of %lld\n", c.noFit,
                c.noInterval, (long long)c.failedReplicates, (long long)n * run.replicates);
    std::printf("PSE covered in %d of %d: %.1f %% (standard error %.1f %%)\n", c.pseCovered, n, 100 * pse,
                100 * std::sqrt(pse * (1 - pse) / n));
    std::printf("JND covered in %d of %d: %.1f %% (standard error %.1f %%)\n", c.jndCovered, n, 100 * jnd,
                100 * std::sqrt(jnd * (1 - jnd) / n));
    // What the 95 % interval must do over 1,000 data sets or more: cover the true PSE in 93 % to
    // 97 % of them (about two standard errors of the share either side of 95 %).
    if (run.level == 0.95 && n >= 1000 && !(pse >= 0.93 && pse <= 0.97)) {
        std::fprintf(stderr,
                     "bench_fitcoverage: the 95 %% interval covers the true PSE in %.1f %%, not 93 %% to 97 %%\n",
                     100 * pse);
        return 1;
    }
    return 0;
}
