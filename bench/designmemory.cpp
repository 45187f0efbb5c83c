// What reading and planning a design costs in memory: each case runs in a child process of its
// own, and the child's peak resident memory (getrusage of the child) less that of a child that does
// nothing is reported as peak_MB. The cases are the largest designs the limits let through and the
// largest file the earlier limit (16 MiB) let through, which reading now refuses.
#include "record/design.h"
#include "session/plan.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

const QByteArray kHeader = "condition,test_side,inducing_side,start_1,start_2,repeats\r\n";

QByteArray designOf(int conditions, int repeats)
{
    QByteArray out = kHeader;
    for (int k = 0; k < conditions; ++k)
        out += "c" + QByteArray::number(k) + ",30,60,10,60," + QByteArray::number(repeats) + "\r\n";
    return out;
}

// The shortest rows with unique names up to `bytes`.
QByteArray filledDesign(qsizetype bytes)
{
    QByteArray out = kHeader;
    for (int k = 0; out.size() < bytes - 32; ++k)
        out += QByteArray::number(k, 36) + ",1,1,1,1,1\n";
    return out;
}

// The peak resident memory in KiB of a child that runs `work`.
long childPeakKib(const std::function<void()> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss;
}

void measure(benchmark::State &state, const QByteArray &design, int blocks)
{
    for (auto _ : state) {
        const long idle = childPeakKib([] {});
        const long peak = childPeakKib([&] {
            QString error;
            Design d;
            if (!parseDesign(QStringLiteral("d.csv"), design, &d.conditions, &error))
                return;
            d.blocks = blocks;
            const QList<PlannedTrial> plan = planTrials(d, 7);
            benchmark::DoNotOptimize(plan.constData());
        });
        state.counters["peak_MB"] = double(peak - idle) / 1024.0;
    }
    long trials = 0;
    Design d;
    QString error;
    if (parseDesign(QStringLiteral("d.csv"), design, &d.conditions, &error)) {
        d.blocks = blocks;
        trials = long(plannedTrialCount(d));
    }
    state.counters["file_MiB"] = double(design.size()) / (1024.0 * 1024.0);
    state.counters["trials"] = double(trials); // 0: refused
}

void LargestPlan(benchmark::State &state)
{
    // 10,000 conditions of 100 repeats: a million trials, the most a session may run.
    static const QByteArray design = designOf(10000, 100);
    measure(state, design, 1);
}
BENCHMARK(LargestPlan)->Iterations(1)->Unit(benchmark::kMillisecond);

void MostConditionsInOneMiB(benchmark::State &state)
{
    // A file at the size limit of the shortest rows: more conditions than allowed, refused once read.
    static const QByteArray design = filledDesign(1024 * 1024);
    measure(state, design, 1);
}
BENCHMARK(MostConditionsInOneMiB)->Iterations(1)->Unit(benchmark::kMillisecond);

void BlankLinesInOneMiB(benchmark::State &state)
{
    static const QByteArray design = kHeader + "a,30,60,10,60,1\r\n" + QByteArray(1024 * 1024 - 80, '\n');
    measure(state, design, 1);
}
BENCHMARK(BlankLinesInOneMiB)->Iterations(1)->Unit(benchmark::kMillisecond);

void EarlierLimitOf16MiB(benchmark::State &state)
{
    // What the earlier limit let through: about a million one-trial conditions in 16 MiB.
    static const QByteArray design = filledDesign(16 * 1024 * 1024);
    measure(state, design, 1);
}
BENCHMARK(EarlierLimitOf16MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
