// What the stimulus costs, measured against a reference in the same run: filling a 400 x 400
// 32-bit image white and drawing one square outline with QPainter, the least any full redraw of
// a panel does. Every figure is printed with its ratio to that reference.
#include "app/experimentwindow.h"
#include "app/stimuluspanel.h"
#include "referencefigure.h"
#include "stimulus/canvas.h"
#include "stimulus/comparison.h"
#include "stimulus/figures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPushButton>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const QSize kPanel(400, 400);

void Reference(benchmark::State &state)
{
    QImage image(kPanel, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.drawRect(170, 170, 60, 60);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(Reference);

// One step of the comparison, up and back, as the observer's key makes it: from side s to s + 1,
// the strips to repaint and the new figure's rectangles.
void ComparisonStep(benchmark::State &state)
{
    const auto side = std::int32_t(state.range(0));
    std::int32_t at = side;
    for (auto _ : state) {
        const std::int32_t next = at == side ? side + 1 : side;
        benchmark::DoNotOptimize(comparisonChanges(kPanel, at, next));
        benchmark::DoNotOptimize(comparisonBlack(kPanel, next));
        at = next;
    }
}
BENCHMARK(ComparisonStep)->Arg(10)->Arg(390)->Arg(2000000000)->Arg(-10);

// The full comparison drawn into a raster, from its rectangles and by pen, brush and rectangles
// (the design's steps).
void ComparisonFull(benchmark::State &state)
{
    Canvas canvas(kPanel);
    for (auto _ : state)
        drawComparison(canvas, std::int32_t(state.range(0)));
}
BENCHMARK(ComparisonFull)->Arg(10)->Arg(390)->Arg(2000000000);

void ComparisonByRectangles(benchmark::State &state)
{
    Canvas canvas(kPanel);
    for (auto _ : state)
        drawReferenceComparison(canvas, std::int32_t(state.range(0)));
}
BENCHMARK(ComparisonByRectangles)->Arg(10)->Arg(390)->Arg(2000000000);

void TestFigure(benchmark::State &state)
{
    const auto side = std::int32_t(state.range(0)), inducing = std::int32_t(state.range(1));
    Canvas canvas(kPanel, QImage::Format_RGB888); // as it is saved
    for (auto _ : state) {
        drawTestFigure(
            canvas, [side] { return side; }, [inducing] { return inducing; });
        benchmark::DoNotOptimize(canvas.raster().constBits());
    }
}
BENCHMARK(TestFigure)->Args({30, 120})->Args({2000000000, 2000000000});

// A whole trial through the window: start choice, fields, both figures, focus.
void FullTrial(benchmark::State &state)
{
    ExperimentWindow window;
    auto *next = window.findChild<QPushButton *>(QStringLiteral("Button1"));
    for (auto _ : state)
        next->click();
}
BENCHMARK(FullTrial);

// One paint of the comparison panel into the offscreen backing store.
void PanelPaint(benchmark::State &state)
{
    ExperimentWindow window;
    window.show();
    auto *panel = window.findChild<StimulusPanel *>(QStringLiteral("Image2"));
    QCoreApplication::processEvents();
    for (auto _ : state)
        panel->repaint();
}
BENCHMARK(PanelPaint);

// Prints the usual table, then each figure against the reference.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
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
        const double reference = m_times["Reference"];
        std::printf("\n%-40s %12s %10s\n", "benchmark (median of 5)", "CPU ns", "÷ reference");
        for (const auto &[name, time] : m_times)
            std::printf("%-40s %12.0f %10.3f\n", name.c_str(), time, reference > 0 ? time / reference : 0.0);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Five runs of each, their median compared: one run is at the mercy of whatever else the
    // machine does. Flags on the command line still override this.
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
