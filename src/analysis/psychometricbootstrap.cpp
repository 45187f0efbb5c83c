/*
 * Simulates data sets from a fitted observer, refits them on worker threads and reduces the refits
 * to percentile intervals and a goodness-of-fit share. A replicate's number fixes both its random
 * stream and the slot its result goes to, so the workers share just the counter that hands out
 * numbers. The slots are read after the workers have joined, and the PSEs and JNDs are sorted
 * before percentile() interpolates in them.
 */
#include "psychometricbootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

namespace {

// Relies on unsigned arithmetic wrapping modulo 2⁶⁴. Each step is invertible, so different inputs
// never give the same hash. The increment added here comes on top of the multiple that
// replicateGenerator() has already added.
std::uint64_t splitMix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A slot left at its defaults counts as a failed refit.
struct Replicate
{
    bool exists = false;
    double pse = 0, jnd = 0, deviance = 0;
};

} // namespace

std::mt19937_64 replicateGenerator(std::uint64_t seed, int replicate)
{
    // Widening before the + 1 keeps the sum and the product in unsigned 64-bit arithmetic, where
    // wrapping is defined.
    return std::mt19937_64(splitMix64(seed + (std::uint64_t(replicate) + 1) * 0x9E3779B97F4A7C15ull));
}

std::int64_t drawLarger(std::mt19937_64 &generator, std::int64_t trials, double chance)
{
    std::int64_t larger = 0;
    for (std::int64_t i = 0; i < trials; ++i) {
        // 53 bits fit a double exactly, so u is at most 1 − 2⁻⁵³: a chance of 1 gives "larger" on
        // every draw and a chance of 0 on none.
        const double u = double(generator() >> 11) * 0x1.0p-53;
        larger += u < chance ? 1 : 0;
    }
    return larger;
}

std::vector<SideCount> simulateCounts(const std::vector<SideCount> &counts, const PsychometricOptions &options,
                                      const PsychometricFit &fit, std::uint64_t seed, int replicate)
{
    std::mt19937_64 generator = replicateGenerator(seed, replicate);
    std::vector<SideCount> simulated = counts;
    if (!fit.exists())
        return simulated;
    const PsychometricEstimate &e = *fit.estimate;
    // One generator runs through all sides, so reordering the counts or changing one side's trials
    // shifts the draws of the sides after it.
    for (SideCount &c : simulated) {
        const double chance = psychometricChance(options.link, e.lapse, e.pse, e.sigma, c.side);
        c.larger = drawLarger(generator, c.trials, chance);
    }
    return simulated;
}

double percentile(const std::vector<double> &sorted, double probability)
{
    if (sorted.empty())
        return std::nan("");
    // For five values and probability 0.975 the position is 3.9: 0.9 of the way from sorted[3] to
    // sorted[4]. The empty case has to return first, because size() − 1 would wrap around.
    const double position = double(sorted.size() - 1) * std::clamp(probability, 0.0, 1.0);
    const auto below = size_t(std::floor(position));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double share = position - double(below);
    return sorted[below] + share * (sorted[above] - sorted[below]);
}

PsychometricBootstrap bootstrapPsychometric(const std::vector<SideCount> &counts, const PsychometricOptions &options,
                                            const PsychometricFit &fit, const BootstrapOptions &bootstrap)
{
    PsychometricBootstrap result;
    if (!fit.exists()) {
        result.failure = "no fit to simulate: " + fit.failure;
        return result;
    }
    if (bootstrap.replicates < 1) {
        result.failure = "the bootstrap needs at least one replicate";
        return result;
    }
    // Written as a negated range so that a NaN level is refused too.
    if (!(bootstrap.level > 0 && bootstrap.level < 1)) {
        result.failure = "the interval's level must lie between 0 and 1";
        return result;
    }
    std::int64_t trials = 0;
    for (const SideCount &c : counts) {
        if (c.trials > 0)
            trials += std::min(c.trials, kMaxBootstrapTrials + 1); // cannot overflow
        if (trials > kMaxBootstrapTrials)
            break;
    }
    if (trials > kMaxBootstrapTrials) {
        result.failure = "too many trials to simulate: the bootstrap draws at most 1,000,000 per data set";
        return result;
    }
    const int replicates = bootstrap.replicates;
    result.replicates = replicates;

    // Each replicate has its own generator and its own slot, so the split over threads changes
    // nothing; the workers take the next replicate from a shared counter.
    std::vector<Replicate> fits(static_cast<size_t>(replicates));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int r = next++; r < replicates; r = next++) {
            const PsychometricFit refit =
                fitPsychometric(simulateCounts(counts, options, fit, bootstrap.seed, r), options, fit);
            if (refit.exists())
                fits[size_t(r)] = {true, refit.estimate->pse, refit.estimate->jnd, refit.estimate->deviance};
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; the maximum turns that into
    // one job.
    int jobs = bootstrap.jobs > 0 ? bootstrap.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    jobs = std::min(jobs, replicates);
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works as well: four jobs start three threads.
    for (int j = 1; j < jobs; ++j) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // fewer threads: the rest is done by those there are
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();

    std::vector<double> pse, jnd;
    int atOrAbove = 0;
    for (const Replicate &r : fits) {
        if (!r.exists) {
            ++result.failed;
            continue;
        }
        pse.push_back(r.pse);
        jnd.push_back(r.jnd);
        atOrAbove += r.deviance >= fit.estimate->deviance ? 1 : 0;
    }
    if (pse.size() < 2) {
        result.failure = "fewer than two of the simulated data sets could be fitted";
        return result;
    }
    std::sort(pse.begin(), pse.end());
    std::sort(jnd.begin(), jnd.end());
    // A level of 0.95 leaves a tail of 0.025; with 1000 refits the lower bound sits at position
    // 24.975.
    const double tail = (1 - bootstrap.level) / 2;
    result.pseLow = percentile(pse, tail);
    result.pseHigh = percentile(pse, 1 - tail);
    result.jndLow = percentile(jnd, tail);
    result.jndHigh = percentile(jnd, 1 - tail);
    // The share is of the successful refits, not of all replicates: 495 at or above among 990
    // refitted gives 0.5.
    result.goodnessOfFit = double(atOrAbove) / double(pse.size());
    return result;
}
