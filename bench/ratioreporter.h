// The benchmarks' harness: each benchmark run five times, and after Google Benchmark's own table
// each figure (the median of the five) against a reference benchmark of the same binary and run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Prints the usual table, then each figure against the reference.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // `reference`: the benchmark the others are divided by; `label`: how the column names it.
    RatioReporter(std::string reference, std::string label)
        : m_reference(std::move(reference)), m_label(std::move(label))
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Repeated runs report their median; single runs themselves.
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
        const double reference = m_times[m_reference];
        std::printf("\n%-40s %12s %10s\n", "benchmark (median of 5)", "CPU ns", ("÷ " + m_label).c_str());
        for (const auto &[name, time] : m_times)
            std::printf("%-40s %12.0f %10.3f\n", name.c_str(), time, reference > 0 ? time / reference : 0.0);
    }

private:
    std::string m_reference;
    std::string m_label;
    std::map<std::string, double> m_times;
};

// Runs the benchmarks the command line selects, five runs of each with their median compared: one
// run is at the mercy of whatever else the machine does. Flags on the command line still override
// this.
inline int runWithRatios(int argc, char *argv[], const std::string &reference, const std::string &label)
{
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter(reference, label);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
