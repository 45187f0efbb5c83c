// What the psychometric fits cost: 25,000 groups of 100 trials fitted per iteration (probit and
// logit with the lapse 0, as glm fits them; probit with a free lapse), and one group's bootstrap
// of 1,000 replicates on one and two threads. scripts/bench-fits.sh times R's glm on the same
// groups.
#include "fitgroups.h"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::vector<SideCount>> &groups()
{
    static const std::vector<std::vector<SideCount>> all = benchFitGroups();
    return all;
}

void fitAll(benchmark::State &state, PsychometricOptions options)
{
    const auto &all = groups();
    for (auto _ : state) {
        int fitted = 0;
        for (const auto &counts : all)
            fitted += fitPsychometric(counts, options).exists() ? 1 : 0;
        benchmark::DoNotOptimize(fitted);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(all.size()));
}

void FitProbit(benchmark::State &state)
{
    fitAll(state, {PsychometricLink::Probit, LapseMode::Fixed, 0});
}
BENCHMARK(FitProbit)->Unit(benchmark::kMillisecond);

void FitLogit(benchmark::State &state)
{
    fitAll(state, {PsychometricLink::Logit, LapseMode::Fixed, 0});
}
BENCHMARK(FitLogit)->Unit(benchmark::kMillisecond);

void FitProbitFreeLapse(benchmark::State &state)
{
    fitAll(state, {PsychometricLink::Probit, LapseMode::Free, 0});
}
BENCHMARK(FitProbitFreeLapse)->Unit(benchmark::kMillisecond);

void Bootstrap(benchmark::State &state)
{
    const PsychometricOptions options;
    const std::vector<SideCount> &counts = groups().front();
    const PsychometricFit fit = fitPsychometric(counts, options);
    BootstrapOptions bootstrap;
    bootstrap.replicates = 1000;
    bootstrap.seed = 1;
    bootstrap.jobs = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bootstrapPsychometric(counts, options, fit, bootstrap));
}
BENCHMARK(Bootstrap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
