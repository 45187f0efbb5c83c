// The forced-choice groups the fit benchmarks measure: 25,000 groups of 100 trials, 10 trials at
// each of 10 sides, from observers with PSEs and slopes spread as between people, drawn with a
// fixed seed by the bootstrap's own generator, so that every run fits the same answers.
#pragma once

#include "analysis/psychometric.h"
#include "analysis/psychometricbootstrap.h"

#include <vector>

inline constexpr int kBenchGroups = 25000;

inline std::vector<std::vector<SideCount>> benchFitGroups(int groups = kBenchGroups)
{
    std::vector<std::vector<SideCount>> all;
    all.reserve(size_t(groups));
    for (int g = 0; g < groups; ++g) {
        std::mt19937_64 generator = replicateGenerator(20261217, g);
        const double pse = 30 + 6 * double(generator() >> 11) * 0x1.0p-53;
        const double sigma = 2 + 3 * double(generator() >> 11) * 0x1.0p-53;
        std::vector<SideCount> counts;
        for (int s = 0; s < 10; ++s) {
            const double side = 24 + 2 * s;
            const double chance = psychometricChance(PsychometricLink::Probit, 0, pse, sigma, side);
            counts.push_back({side, 10, drawLarger(generator, 10, chance)});
        }
        all.push_back(std::move(counts));
    }
    return all;
}
