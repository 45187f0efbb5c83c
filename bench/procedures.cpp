// What choosing QUEST+'s next side costs, measured against its floor in the same run: one
// evaluation of the model over the whole grid (every side of 10:60 at every point of the
// parameter grid), the least any method that looks at every side and every point must do.
#include "quest/questplus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// Prints the usual table, then each figure against the floor.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double floor = m_times["ModelOverGrid"];
        std::printf("\n%-40s %12s %10s\n", "benchmark (median of 5)", "CPU ns", "÷ floor");
        for (const auto &[name, time] : m_times)
            std::printf("%-40s %12.0f %10.3f\n", name.c_str(), time, floor > 0 ? time / floor : 0.0);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char *argv[])
{
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
