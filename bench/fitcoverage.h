// The coverage simulation of bench_fitcoverage, header only so that the tests run a small one:
// data sets of a known observer by the method of constant stimuli, each fitted and bootstrapped,
// counting the intervals that contain the true PSE and JND. Data set i is drawn from the
// bootstrap's generator for replicate i of `seed`; its bootstrap is seeded with seed + i + 1.
#pragma once

#include "analysis/psychometric.h"
#include "analysis/psychometricbootstrap.h"

#include <cstdint>

struct CoverageRun
{
    double pse = 33, sigma = 3;
    double firstSide = 27, sideStep = 2;
    int trialsPerSide = 20; // at each of 7 sides
    int dataSets = 1000;
    int replicates = 1000;
    double level = 0.95;
    int jobs = 2;
    std::uint64_t seed = 36;
};

struct Coverage
{
    int intervals = 0; // data sets with a fit and an interval
    int pseCovered = 0, jndCovered = 0;
    int noFit = 0, noInterval = 0;
    std::int64_t failedReplicates = 0;
};

inline Coverage bootstrapCoverage(const CoverageRun &run)
{
    const PsychometricOptions options; // probit, lapse 0
    const double trueJnd = run.sigma * jndFactor(options.link);
    Coverage c;
    for (int i = 0; i < run.dataSets; ++i) {
        std::mt19937_64 generator = replicateGenerator(run.seed, i);
        std::vector<SideCount> counts;
        for (int s = 0; s < 7; ++s) {
            const double side = run.firstSide + run.sideStep * s;
            const double chance = psychometricChance(options.link, 0, run.pse, run.sigma, side);
            counts.push_back({side, run.trialsPerSide, drawLarger(generator, run.trialsPerSide, chance)});
        }
        const PsychometricFit fit = fitPsychometric(counts, options);
        if (!fit.exists()) {
            ++c.noFit;
            continue;
        }
        const PsychometricBootstrap b = bootstrapPsychometric(
            counts, options, fit, {run.replicates, run.level, run.seed + std::uint64_t(i) + 1, run.jobs});
        if (!b.exists()) {
            ++c.noInterval;
            continue;
        }
        ++c.intervals;
        c.failedReplicates += b.failed;
        c.pseCovered += b.pseLow <= run.pse && run.pse <= b.pseHigh ? 1 : 0;
        c.jndCovered += b.jndLow <= trueJnd && trueJnd <= b.jndHigh ? 1 : 0;
    }
    return c;
}
