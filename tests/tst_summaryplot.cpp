// Where the plots put their marks: one participant's trials on the scale, panels sharing one
// scale with their legends outside, and the plot across participants.
#include "summaryfixtures.h"

#include "analysis/summaryplot.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

class TestSummaryPlot : public QObject
{
    Q_OBJECT
private slots:
    void plotPutsMarksWhereTheScaleSays();
    void panelsShareOneScaleAndKeepTheirLegendsOut();
    void acrossPlotPutsMarksWhereTheScaleSays_data();
    void acrossPlotPutsMarksWhereTheScaleSays();
};

void TestSummaryPlot::plotPutsMarksWhereTheScaleSays()
{
    // Three trials: from 10 px ending at 36, from 60 px at 40 and 44. PSE (36 + 42) / 2 = 39.
    const QByteArray data = resultsHeader() + row("P", 1, 10, 36) + row("P", 2, 60, 40) + row("P", 3, 60, 44);
    const ResultsReading reading = readResults("f.csv", data);
    QVERIFY(reading.ok());
    const QList<SummaryLine> lines = summarise(reading.trials);
    const QSize size(640, 400);
    const QList<PlotPanel> panels = layoutPlot(lines, size);
    QCOMPARE(panels.size(), 1);
    const PlotScale &s = panels[0].scale;
    QCOMPARE(s.xMin, 0.5);
    QCOMPARE(s.xMax, 3.5);
    // The sizes from 30 (test side) to 44, padded by 8 % of the span on each side.
    QCOMPARE(s.yMin, 30 - 14 * 0.08);
    QCOMPARE(s.yMax, 44 + 14 * 0.08);
    // Trial 2 is in the middle of the plot area; 37 px the middle of the size axis.
    QVERIFY(std::abs(s.column(2) - (s.area.left() + s.area.right()) / 2) <= 1);
    QVERIFY(std::abs((s.column(2) - s.column(1)) - (s.column(3) - s.column(2))) <= 1);
    QVERIFY(std::abs(s.row(37) - (s.area.top() + s.area.bottom()) / 2) <= 1);

    const QImage image = drawPlot(lines, size);
    QCOMPARE(image.size(), size);
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    QCOMPARE(at(s.column(1), s.row(36)), markerColour(0));
    QCOMPARE(at(s.column(2), s.row(40)), markerColour(1));
    QCOMPARE(at(s.column(3), s.row(44)), markerColour(1));
    // Nothing is marked where no trial is.
    QCOMPARE(at(s.column(1), s.row(44)), QColor(Qt::white));
    // The two lines run across the plot area at their rows, clear of the markers.
    for (int x : {s.area.left() + 2, s.column(1.5), s.column(2.5)}) {
        QCOMPARE(at(x, s.row(30)), kTestSideColour);
        QCOMPARE(at(x, s.row(39)), kPseColour);
        QCOMPARE(at(x, s.row(39) - 2), QColor(Qt::white));
    }
    // The axes stand just outside the plot area.
    QCOMPARE(at(s.area.left() - 1, s.area.center().y()), QColor(Qt::black));
    QCOMPARE(at(s.area.center().x(), s.area.bottom() + 1), QColor(Qt::black));
}

void TestSummaryPlot::panelsShareOneScaleAndKeepTheirLegendsOut()
{
    // P sets 36 and 44 at test side 30; Q sets 20 and 25 at test side 22: both panels span 20 to 44,
    // padded by 8 % of that span, so that a size is at the same height in either.
    const QByteArray data = resultsHeader() + row("P", 1, 10, 36) + row("P", 2, 60, 44) +
                            row("Q", 1, 10, 20, {}, {}, 22) + row("Q", 2, 60, 25, {}, {}, 22);
    const ResultsReading reading = readResults("f.csv", data);
    QVERIFY(reading.ok());
    const QList<SummaryLine> lines = summarise(reading.trials);
    const QSize size(900, 400);
    const QList<PlotPanel> panels = layoutPlot(lines, size);
    QCOMPARE(panels.size(), 2);
    const QImage image = drawPlot(lines, size);
    for (const PlotPanel &p : panels) {
        QCOMPARE(p.scale.yMin, 20 - 24 * 0.08);
        QCOMPARE(p.scale.yMax, 44 + 24 * 0.08);
        // The legend is beside the data, inside its panel, and it is drawn there.
        QVERIFY(p.legend.left() > p.scale.area.right());
        QVERIFY(p.frame.contains(p.legend));
        bool legendDrawn = false;
        for (int y = p.legend.top(); y <= p.legend.bottom(); ++y)
            for (int x = p.legend.left(); x <= p.legend.right(); ++x)
                legendDrawn = legendDrawn || QColor(image.pixel(x, y)) == markerColour(1);
        QVERIFY(legendDrawn);
    }
    QCOMPARE(panels[0].scale.row(25), panels[1].scale.row(25));
    const PlotScale &q = panels[1].scale;
    QCOMPARE(QColor(image.pixel(q.column(1), q.row(20))), markerColour(0));
    QCOMPARE(QColor(image.pixel(q.column(2), q.row(25))), markerColour(1));
    QCOMPARE(QColor(image.pixel(q.area.left() + 2, q.row(22))), kTestSideColour);
}

void TestSummaryPlot::acrossPlotPutsMarksWhereTheScaleSays_data()
{
    QTest::addColumn<int>("quantity"); // PlotQuantity
    QTest::addColumn<QList<double>>("means");
    QTest::addColumn<QList<double>>("ciHighs");
    QTest::addColumn<QList<double>>("outer"); // A's and C's values in each line
    QTest::addColumn<double>("reference");

    // The hand-worked study: PSEs and their intervals' upper ends, or the same in % of 30 px.
    QTest::newRow("mean PSE") << int(PlotQuantity::Pse) << QList<double>{33, 35} << QList<double>{37.968275, 37.484138}
                              << QList<double>{31, 35, 34, 36} << 30.0;
    QTest::newRow("the illusion in %") << int(PlotQuantity::ConstantErrorPercent) << QList<double>{10, 50.0 / 3}
                                       << QList<double>{7.968275 / 0.3, 7.484138 / 0.3}
                                       << QList<double>{10.0 / 3, 50.0 / 3, 40.0 / 3, 20} << 0.0;
}

void TestSummaryPlot::acrossPlotPutsMarksWhereTheScaleSays()
{
    QFETCH(int, quantity);
    QFETCH(QList<double>, means);
    QFETCH(QList<double>, ciHighs);
    QFETCH(QList<double>, outer);
    QFETCH(double, reference);
    const PlotQuantity what = PlotQuantity(quantity);
    const QList<AcrossLine> lines = summariseAcross(studyLines(), 0.95).lines;
    const QSize size(800, 500);
    const AcrossPlot plot = layoutAcrossPlot(lines, what, size);
    QCOMPARE(plot.series.size(), 1); // one test side, on the left
    QCOMPARE(plot.references, QList<double>{reference});
    const AcrossSeries &series = plot.series[0];
    QCOMPARE(series.points.size(), 2);
    const PlotScale &s = plot.scale;
    QVERIFY(plot.legend.left() > s.area.right());
    QVERIFY(s.yMin < std::min(reference, outer[0]) && s.yMax > std::max(ciHighs[0], ciHighs[1]));

    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawAcrossPlot(painter, lines, what, size);
    painter.end();
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    QCOMPARE(at(s.area.left() + 2, s.row(reference)), kTestSideColour);
    for (int k = 0; k < 2; ++k) {
        const AcrossLine &line = series.points[k];
        QVERIFY(std::abs(plottedValue(line, what) - means[k]) < 1e-4);
        QVERIFY(std::abs(plottedInterval(line, what)->second - ciHighs[k]) < 1e-4);
        const int x = s.column(line.condition.inducingSide);
        QCOMPARE(at(x, s.row(means[k])), series.colour);
        QCOMPARE(at(x + 3, s.row(ciHighs[k])), series.colour); // the interval's cap
        // A's and C's faint points beside it (B's, in the middle, is under the interval).
        QCOMPARE(at(x + participantOffset(0, 3), s.row(outer[2 * k])), faintColour(series.colour));
        QCOMPARE(at(x + participantOffset(2, 3), s.row(outer[2 * k + 1])), faintColour(series.colour));
    }
    QVERIFY(series.points[0].condition.inducingSide < series.points[1].condition.inducingSide);
}

QTEST_MAIN(TestSummaryPlot)
#include "tst_summaryplot.moc"
