// What choosing QUEST+'s next side costs, measured against its floor in the same run: one
// evaluation of the model over the whole grid (every side of 10:60 at every point of the
// parameter grid), the least any method that looks at every side and every point must do.
#include "quest/questplus.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int32_t kMin = 10;
constexpr std::int32_t kMax = 60;

void ModelOverGrid(benchmark::State &state)
{
    for (auto _ : state) {
        double sum = 0;
        for (std::int32_t x = kMin; x <= kMax; ++x)
            for (int m = 0; m <= 2 * (kMax - kMin); ++m)
                for (double sigma : QuestPlus::sigmas())
                    sum += QuestPlus::model(x, kMin + 0.5 * m, sigma, 0.02);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ModelOverGrid);

// The next side after 20 answers, as in the middle of a run.
void NextSide(benchmark::State &state)
{
    QuestPlus quest(kMin, kMax, 0.02);
    for (int k = 0; k < 20; ++k) {
        const std::int32_t side = quest.nextSide();
        quest.update(side, side > 33);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(quest.nextSide());
}
BENCHMARK(NextSide);

// One answer taken into the posterior.
void Update(benchmark::State &state)
{
    QuestPlus quest(kMin, kMax, 0.02);
    bool larger = false;
    for (auto _ : state) {
        quest.update(33, larger);
        larger = !larger;
    }
}
BENCHMARK(Update);

// Setting up a condition's QUEST+: the model's table over the grid.
void Setup(benchmark::State &state)
{
    for (auto _ : state) {
        QuestPlus quest(kMin, kMax, 0.02);
        benchmark::DoNotOptimize(quest.gridSize());
    }
}
BENCHMARK(Setup);

// The next side on the largest grid a design allows, 1:201.
void NextSideLargest(benchmark::State &state)
{
    QuestPlus quest(1, 201, 0.02);
    for (auto _ : state)
        benchmark::DoNotOptimize(quest.nextSide());
}
BENCHMARK(NextSideLargest);

} // namespace

int main(int argc, char *argv[])
{
    return runWithRatios(argc, argv, "ModelOverGrid", "floor");
}
