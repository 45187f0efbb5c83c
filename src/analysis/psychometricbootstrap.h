// The parametric bootstrap of a psychometric fit: data sets simulated from the fitted observer at
// the group's own sides and trial counts, each refitted, give percentile intervals of the PSE and
// the JND and the goodness of fit. The draws follow a fixed rule from a 64-bit seed, so the same
// counts and seed give the same numbers on any machine and for any number of threads.
#pragma once

#include "psychometric.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Every trial of every replicate is one draw; a group of more trials than this (no session has
// them) is not simulated.
inline constexpr std::int64_t kMaxBootstrapTrials = 1000000;

struct BootstrapOptions
{
    int replicates = 1000; // B
    double level = 0.95;   // of the intervals, strictly between 0 and 1
    std::uint64_t seed = 0;
    int jobs = 1; // threads; 0 or less: as many as the machine has
};

struct PsychometricBootstrap
{
    // Empty when the intervals exist; otherwise why not, and the numbers below are not set.
    std::string failure;
    bool exists() const { return failure.empty(); }

    int replicates = 0; // simulated
    int failed = 0;     // whose refit does not exist: left out of everything below
    double pseLow = 0, pseHigh = 0;
    double jndLow = 0, jndHigh = 0;
    // The share of the refitted data sets whose deviance is at or above the observed one.
    double goodnessOfFit = 0;
};

// The generator of replicate `replicate` of a group seeded with `seed`: std::mt19937_64 (whose
// output the C++ standard fixes) seeded with the SplitMix64 hash of seed + (replicate + 1) times
// the golden-ratio increment 0x9E3779B97F4A7C15, so that neighbouring seeds and replicates give
// unrelated streams.
std::mt19937_64 replicateGenerator(std::uint64_t seed, int replicate);

// One simulated count of "larger" answers: for each of the trials in turn, a uniform draw
// u = (64-bit output >> 11) · 2⁻⁵³ in [0, 1), and "larger" when u < chance.
std::int64_t drawLarger(std::mt19937_64 &generator, std::int64_t trials, double chance);

// The simulated data set of replicate `replicate`: the counts' sides and trials in the order given,
// each side's "larger" answers drawn in that order from the fitted chances.
std::vector<SideCount> simulateCounts(const std::vector<SideCount> &counts, const PsychometricOptions &options,
                                      const PsychometricFit &fit, std::uint64_t seed, int replicate);

// The value below which the share `probability` of the sorted values lies, interpolated between
// neighbours as R's quantile() does by default (its type 7): at position (n − 1)·probability.
double percentile(const std::vector<double> &sorted, double probability);

// The bootstrap of `fit`, the fit of `counts` with `options`. Each replicate is refitted with the
// same options; one whose refit does not exist is counted in `failed` and left out of the
// intervals and the goodness of fit. Reports a failure when the fit does not exist, the options
// are out of range (fewer than 1 replicate, a level outside (0, 1)), the group has more than
// kMaxBootstrapTrials trials, or fewer than two replicates could be refitted.
PsychometricBootstrap bootstrapPsychometric(const std::vector<SideCount> &counts, const PsychometricOptions &options,
                                            const PsychometricFit &fit, const BootstrapOptions &bootstrap);
