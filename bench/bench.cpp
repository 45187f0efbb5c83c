// What the stimulus costs, measured against a reference in the same run: filling a 400 x 400
// 32-bit image white and drawing one square outline with QPainter, the least any full redraw of
// a panel does. Every figure is printed with its ratio to that reference.
#include "app/experimentwindow.h"
#include "app/stimuluspanel.h"
#include "ratioreporter.h"
#include "referencefigure.h"
#include "stimulus/canvas.h"
#include "stimulus/comparison.h"
#include "stimulus/figures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPushButton>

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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runWithRatios(argc, argv, "Reference", "reference");
}
