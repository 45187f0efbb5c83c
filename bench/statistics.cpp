// The repeated-measures statistics on studies of growing size: the ANOVA of a two-way design
// (five inducing sides by two test positions) and the paired comparisons with Cohen's dz, whose
// noncentral-t intervals are found by bisection.
#include "analysis/contrasts.h"
#include "analysis/rmanova.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Participants × cells of plausible PSEs, the same on every run.
WithinData study(int participants, int inducingSides)
{
    WithinData data;
    WithinFactor inducing{QStringLiteral("inducing_side"), {}};
    for (int k = 0; k < inducingSides; ++k)
        inducing.levels << QString::number(30 * (k + 1));
    data.factors = {inducing, {QStringLiteral("test_position"), {QStringLiteral("left"), QStringLiteral("right")}}};
    for (int p = 0; p < participants; ++p) {
        data.participants << QStringLiteral("P%1").arg(p);
        QList<std::optional<double>> row;
        for (int c = 0; c < 2 * inducingSides; ++c)
            row << 30.0 + 0.5 * (c / 2) + 0.3 * std::sin(1.7 * p + 0.9 * c) + 0.1 * (p % 5);
        data.values << row;
    }
    return data;
}

void Anova(benchmark::State &state)
{
    const WithinData data = study(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(repeatedMeasuresAnova(data));
}
BENCHMARK(Anova)->Args({7, 5})->Args({100, 5})->Args({10000, 5})->Args({40, 50});

void PairsWithDz(benchmark::State &state)
{
    const WithinData data = study(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(pairedComparisons(data, 0.95));
}
BENCHMARK(PairsWithDz)->Args({7, 5})->Args({100, 5})->Args({40, 25});

} // namespace

BENCHMARK_MAIN();
