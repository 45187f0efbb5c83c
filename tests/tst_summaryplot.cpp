// Where the plots put their marks: one participant's trials on the scale, panels sharing one
// scale with their legends outside, and the plot across participants; pictures on paper, the
// order of panels and series, panels that stay readable however many, titles that fit, series
// dodged, the axis in degrees, and the forced-choice figures.
#include "summaryfixtures.h"

#include "analysis/summaryplot.h"
#include "analysis/summarytable.h"

#include <QBuffer>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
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
    void paperPictures_data();
    void paperPictures();
    void panelsStayReadable_data();
    void panelsStayReadable();
    void conditionsInOneOrder();
    void seriesAtOneSideStandApart();
    void degreeAxis();
    void fitFigure();
    void trackFigure();
    void besidePaths_data();
    void besidePaths();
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

// A participant's trials in one condition, from both starting sizes.
QByteArray conditionRows(const QString &participant, int *trial, const QString &condition, int inducing,
                         bool testOnRight = false, int adjusted = 33, const QString &pxPerMm = QStringLiteral("4"))
{
    QByteArray rows;
    for (const int start : {10, 60}) {
        TrialRecord r = studyTrial(participant, ++*trial, condition, start, adjusted + (start == 60), pxPerMm);
        r.inducingSide = inducing;
        r.testOnRight = testOnRight;
        rows += r.line();
    }
    return rows;
}

// `count` participants, each in one condition.
QList<SummaryLine> manyPanels(int count)
{
    QByteArray rows = resultsHeader();
    int trial = 0;
    for (int k = 0; k < count; ++k)
        rows += conditionRows(QStringLiteral("participant %1").arg(k + 1), &trial, QStringLiteral("i120"), 120);
    const ResultsReading reading = readResults("many.csv", rows);
    Q_ASSERT(reading.ok());
    return summarise(reading.trials);
}

void TestSummaryPlot::paperPictures_data()
{
    QTest::addColumn<QSizeF>("millimetres");
    QTest::addColumn<int>("dpi");
    QTest::newRow("a column, 300 dpi") << QSizeF(85, 60) << 300;
    QTest::newRow("a column, 72 dpi") << QSizeF(85, 60) << 72;
    QTest::newRow("two columns, 600 dpi") << QSizeF(180, 120) << 600;
    QTest::newRow("a small one, 1200 dpi") << QSizeF(60.5, 45.25) << 1200;
}

void TestSummaryPlot::paperPictures()
{
    QFETCH(QSizeF, millimetres);
    QFETCH(int, dpi);
    const PlotMedium medium = paperMedium(millimetres, dpi);
    // Every millimetre asked for has its pixels, and not one pixel more.
    for (const auto &[pixels, mm] : {std::pair{medium.pixels.width(), millimetres.width()},
                                     std::pair{medium.pixels.height(), millimetres.height()}}) {
        QVERIFY(pixels >= mm / 25.4 * dpi - 1e-6);
        QVERIFY(pixels - 1 < mm / 25.4 * dpi);
    }
    QVERIFY(smallestTextPoints(medium) >= 7);

    const QList<AcrossLine> lines = summariseAcross(studyLines(), 0.95).lines;
    const QSize layout = medium.layoutSize();
    const auto draw = [&](QPainter &painter) { drawAcrossPlot(painter, lines, PlotQuantity::Pse, layout); };
    // The PNG: its pixels and its resolution.
    const auto png = encodePlot(PlotFormat::Png, medium, "t", draw);
    QVERIFY(png);
    QImage image;
    QVERIFY(image.loadFromData(*png, "PNG"));
    QCOMPARE(image.size(), medium.pixels);
    QVERIFY(std::abs(image.dotsPerMeterX() - dpi / 0.0254) <= 0.5);
    QVERIFY(std::abs(image.dotsPerMeterY() - dpi / 0.0254) <= 0.5);
    // The layout scaled over the whole picture: the first mean where the layout, scaled, puts it.
    const AcrossPlot plot = layoutAcrossPlot(lines, PlotQuantity::Pse, layout);
    const AcrossLine &first = plot.series[0].points[0];
    const QPointF mean(plot.scale.column(first.condition.inducingSide), plot.scale.row(first.pse));
    QCOMPARE(QColor(image.pixel((mean * medium.scale()).toPoint())), plot.series[0].colour);

    // The SVG: its size on paper, its pixels as the view box, and every text's size in points from
    // what it says (the font size in view-box units of each group scaled by its matrix).
    const auto svg = encodePlot(PlotFormat::Svg, medium, "t", draw);
    QVERIFY(svg);
    const QString text = QString::fromUtf8(*svg);
    QVERIFY2(text.contains(QStringLiteral("width=\"%1mm\" height=\"%2mm\"")
                               .arg(QString::number(millimetres.width()), QString::number(millimetres.height()))),
             qPrintable(text.left(300)));
    QCOMPARE(QSvgRenderer(*svg).viewBox().size(), medium.pixels);
    static const QRegularExpression group(QStringLiteral(
        "transform=\"matrix\\(([-0-9.e]+),([-0-9.e]+),[^\"]*\"[^>]*font-size=\"([0-9.e]+)\"[^>]*>\\s*<text"));
    const double pointsPerUnit = millimetres.width() / medium.pixels.width() / 25.4 * 72;
    int texts = 0;
    double smallest = 1e9;
    for (auto it = group.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const double scale = std::hypot(m.captured(1).toDouble(), m.captured(2).toDouble());
        smallest = std::min(smallest, m.captured(3).toDouble() * scale * pointsPerUnit);
        ++texts;
    }
    QVERIFY(texts > 10);
    QVERIFY2(smallest >= 7 - 1e-9, qPrintable(QString::number(smallest)));
    QVERIFY(std::abs(smallest - smallestTextPoints(medium)) < 0.01);
}

void TestSummaryPlot::panelsStayReadable_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 panel") << 1 << QSize(900, 560);
    QTest::newRow("17 panels") << 17 << QSize(900, 560);
    QTest::newRow("40 panels") << 40 << QSize(900, 560);
    QTest::newRow("40 panels on paper") << 40 << paperMedium(QSizeF(85, 60), 300).layoutSize();
}

void TestSummaryPlot::panelsStayReadable()
{
    QFETCH(int, count);
    QFETCH(QSize, size);
    const QList<SummaryLine> lines = manyPanels(count);
    // The picture grows until every panel has its least plot area; it is drawn at that size.
    const QSize needed = neededPlotSize(lines, size);
    QVERIFY(needed.width() >= size.width() && needed.height() >= size.height());
    const QList<PlotPanel> panels = layoutPlot(lines, needed);
    QCOMPARE(panels.size(), count);
    const QImage image = drawPlot(lines, needed);
    const QFontMetrics title(plotTitleFont());
    QList<QRect> frames;
    for (const PlotPanel &p : panels) {
        QVERIFY(p.scale.area.width() >= 100 && p.scale.area.height() >= 80);
        QVERIFY(QRect(QPoint(0, 0), needed).contains(p.frame));
        for (const QRect &other : std::as_const(frames))
            QVERIFY(!other.intersects(p.frame));
        frames << p.frame;
        // The title fits its box, inside its panel, and starts with the participant.
        QVERIFY(p.frame.contains(p.titleBox));
        QVERIFY2(title.horizontalAdvance(p.title) <= p.titleBox.width(), qPrintable(p.title));
        QVERIFY2(p.title.startsWith(p.all.participant), qPrintable(p.title));
        // The panel is drawn: its first trial where the scale says.
        const GroupTrial &t = p.all.trials.first();
        QCOMPARE(QColor(image.pixel(p.scale.column(t.trial), p.scale.row(t.adjustedSize))),
                 markerColour(int(p.startSizes.indexOf(t.startSize))));
    }
    // Drawn at the size it was given, a picture too small for its panels says so: never blank.
    if (needed != size) {
        const QImage small = drawPlot(lines, size);
        bool drawn = false;
        for (int y = 0; y < small.height() && !drawn; ++y)
            for (int x = 0; x < small.width() && !drawn; ++x)
                drawn = QColor(small.pixel(x, y)) != QColor(Qt::white);
        QVERIFY(drawn);
    }
}

void TestSummaryPlot::conditionsInOneOrder()
{
    // Two participants who met the conditions in different orders, test left and right, with one
    // condition's name long enough to need shortening; P2 comes back after P1 for one more.
    QByteArray rows = resultsHeader();
    int trial = 0;
    rows += conditionRows("P2", &trial, "i90", 90) + conditionRows("P2", &trial, "r30", 30, true) +
            conditionRows("P2", &trial, "i30", 30) + conditionRows("P2", &trial, "i60", 60);
    rows += conditionRows("P1", &trial, "i60", 60) + conditionRows("P1", &trial, "i30", 30) +
            conditionRows("P1", &trial, "r30", 30, true) + conditionRows("P1", &trial, "i90", 90);
    rows += conditionRows("P2", &trial, "i120", 120);
    const ResultsReading reading = readResults("order.csv", rows);
    QVERIFY(reading.ok());
    const QList<SummaryLine> lines = summarise(reading.trials);
    const QList<PlotPanel> panels = layoutPlot(lines, neededPlotSize(lines, QSize(900, 560)));
    QStringList order;
    for (const PlotPanel &p : panels)
        order << p.all.participant + u' ' + p.all.condition.name;
    // Participants as first seen; within each, the left family by inducing side, then the right.
    QCOMPARE(order,
             QStringList({"P2 i30", "P2 i60", "P2 i90", "P2 i120", "P2 r30", "P1 i30", "P1 i60", "P1 i90", "P1 r30"}));
    // The table across participants has its lines in the same order, and so do the plot's series.
    const QList<AcrossLine> across = summariseAcross(lines, 0.95).lines;
    QStringList acrossOrder, plotOrder;
    for (const AcrossLine &l : across)
        acrossOrder << l.condition.name;
    QCOMPARE(acrossOrder, QStringList({"i30", "i60", "i90", "i120", "r30"}));
    for (const AcrossSeries &s : layoutAcrossPlot(across, PlotQuantity::Pse, QSize(900, 560)).series)
        for (const AcrossLine &l : s.points)
            plotOrder << l.condition.name;
    QCOMPARE(plotOrder, acrossOrder);
    // The table per participant has its "all" lines in the panels' order, whether the trials were
    // grouped at once or in parts merged (cut inside P2's first run, inside P1's, and before P2's
    // return).
    auto tableOrderOf = [](const GroupedTrials &groups) {
        const TableRows table = participantRows(groups);
        const qsizetype participantColumn = table.columns.indexOf(QStringLiteral("participant"));
        const qsizetype conditionColumn = table.columns.indexOf(QStringLiteral("condition"));
        const qsizetype directionColumn = table.columns.indexOf(QStringLiteral("direction"));
        QStringList tableOrder;
        table.forEach(true, [&](const TableRow &, const TableRow *full) {
            if (full->cellAt(directionColumn) == u"all")
                tableOrder << full->cellAt(participantColumn).toString() + u' ' +
                                  full->cellAt(conditionColumn).toString();
        });
        return tableOrder;
    };
    GroupedTrials groups;
    for (const RecordedTrial &t : reading.trials)
        groups.add(t);
    QCOMPARE(tableOrderOf(groups), order);
    const qsizetype count = reading.trials.size();
    for (const QList<qsizetype> &cuts : {QList<qsizetype>{count / 9, count / 2, count * 8 / 9},
                                         QList<qsizetype>{count * 8 / 9}, QList<qsizetype>{1, count - 1}}) {
        GroupedTrials merged;
        qsizetype from = 0;
        for (const qsizetype cut : cuts + QList<qsizetype>{count}) {
            GroupedTrials part;
            for (qsizetype k = from; k < cut; ++k)
                part.add(reading.trials[k]);
            merged.merge(std::move(part));
            from = cut;
        }
        QCOMPARE(tableOrderOf(merged), order);
    }
}

void TestSummaryPlot::seriesAtOneSideStandApart()
{
    // Test left and test right at the same inducing sides, with the same PSEs: without dodging, the
    // right series' marks would cover the left's.
    QByteArray rows = resultsHeader();
    int trial = 0;
    for (const char *p : {"A", "B", "C"})
        for (const bool right : {false, true})
            for (const int inducing : {60, 120})
                rows += conditionRows(p, &trial, QStringLiteral("%1%2").arg(right ? "r" : "l").arg(inducing), inducing,
                                      right, 33 + (qstrcmp(p, "B") == 0) + (inducing == 120));
    const ResultsReading reading = readResults("lr.csv", rows);
    QVERIFY(reading.ok());
    const QList<AcrossLine> lines = summariseAcross(summarise(reading.trials), 0.95).lines;
    const QSize size(800, 500);
    const AcrossPlot plot = layoutAcrossPlot(lines, PlotQuantity::Pse, size);
    QCOMPARE(plot.series.size(), 2);
    QVERIFY(!plot.series[0].testOnRight && plot.series[1].testOnRight);
    QVERIFY(plot.series[1].dodge - plot.series[0].dodge >= 2 * 4 + 2); // two markers' width apart
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawAcrossPlot(painter, lines, PlotQuantity::Pse, size);
    painter.end();
    const QFontMetrics title(plotTitleFont());
    QVERIFY(title.horizontalAdvance(plot.title) <= plot.titleBox.width());
    for (int k = 0; k < 2; ++k) {
        const AcrossSeries &s = plot.series[k];
        for (int j = 0; j < s.points.size(); ++j) {
            const AcrossLine &line = s.points[j];
            const QPoint mean(plot.scale.column(line.condition.inducingSide) + s.dodge, plot.scale.row(line.pse));
            QCOMPARE(QColor(image.pixel(mean)), s.colour);
            // Its n, in its colour, inside the plot area.
            const QRect box = acrossCountBox(plot, k, j);
            QVERIFY(plot.scale.area.contains(box));
            // (The text is smoothed: some of its pixels are the colour itself or close to it.)
            bool written = false;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c(image.pixel(x, y));
                    written = written || std::abs(c.red() - s.colour.red()) + std::abs(c.green() - s.colour.green()) +
                                                 std::abs(c.blue() - s.colour.blue()) <
                                             60;
                }
            QVERIFY(written);
        }
    }
}

void TestSummaryPlot::degreeAxis()
{
    const PlotCalibration c{4, 573};
    // 2 atan(8.25 / 1146) = 0.825 degrees at 33 px (the study fixture's arithmetic), and back.
    QVERIFY(std::abs(c.degrees(33) - 0.8249) < 1e-3);
    QVERIFY(std::abs(c.pixels(c.degrees(33)) - 33) < 1e-9);

    const QList<SummaryLine> lines = studyLines();
    // Per participant the study has two calibrations (C is at 5 px/mm in i120): no common one.
    QVERIFY(!commonCalibration(lines, {}));
    QList<SummaryLine> i60;
    for (const SummaryLine &l : lines)
        if (l.condition.name == u"i60")
            i60 << l;
    const auto common = commonCalibration(i60, {});
    QVERIFY(common);
    QCOMPARE(common->pxPerMm, 4.0);
    QCOMPARE(common->viewingDistanceMm, 573.0);

    // The axis takes room beside each panel's plot area, right of it and left of the legend.
    PlotStyle style;
    style.degrees = common;
    QVERIFY(minimumPanelSize(i60, style).width() > minimumPanelSize(i60).width());
    const QSize size = neededPlotSize(i60, QSize(900, 560), style);
    const QList<PlotPanel> panels = layoutPlot(i60, size, style);
    const QImage image = drawPlot(i60, size, style);
    for (const PlotPanel &p : panels) {
        const QRect &a = p.scale.area;
        QVERIFY(p.legend.left() > a.right() + 40);
        // Its line just right of the area, and a tick at a whole tenth of a degree.
        QCOMPARE(QColor(image.pixel(a.right() + 1, a.center().y())), QColor(Qt::black));
        const double tick = std::ceil(common->degrees(p.scale.yMin) * 10) / 10;
        QCOMPARE(QColor(image.pixel(a.right() + 4, p.scale.row(common->pixels(tick)))), QColor(Qt::black));
    }
}

namespace {

// A constant-stimuli group: at each side its trials, the first `yes` of them "larger".
FitLine constantGroup(const QList<double> &sides, const QList<int> &trials, const QList<int> &yes)
{
    FitLine line;
    line.participant = QStringLiteral("P1");
    line.condition = {QStringLiteral("constant120"), 30, 120, false, Method::Constant};
    int trial = 0;
    std::vector<ForcedChoiceAnswer> answers;
    for (qsizetype k = 0; k < sides.size(); ++k)
        for (int t = 0; t < trials[k]; ++t) {
            line.trials.append({++trial, 0, sides[k], t < yes[k]});
            answers.push_back({sides[k], t < yes[k]});
        }
    line.counts = countBySide(answers);
    line.fit = fitPsychometric(line.counts);
    line.n = line.fit.trials;
    return line;
}

bool anyPixel(const QImage &image, const QRect &box, const QColor &colour)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.rect().contains(x, y) && QColor(image.pixel(x, y)) == colour)
                return true;
    return false;
}

} // namespace

void TestSummaryPlot::fitFigure()
{
    // 10 trials at 24 and 36, 40 at 28, 30 and 32: the discs' areas go as the trials.
    const FitLine line = constantGroup({24, 28, 30, 32, 36}, {10, 40, 40, 40, 10}, {1, 8, 20, 30, 9});
    QVERIFY(line.fit.exists());
    QCOMPARE(fitMarkerRadius(10, 40), fitMarkerRadius(40, 40) / 2);
    FitLine separated = constantGroup({24, 36}, {5, 5}, {0, 5});
    separated.participant = QStringLiteral("P0");
    QVERIFY(!separated.fit.exists());
    const QList<FitLine> fits{line, separated};
    QVERIFY(fitFigureLines(fits, FitFigure::Tracks).isEmpty());
    const QSize size = neededFitFigureSize(fits, FitFigure::Fits, QSize(900, 560));
    const QList<FitPanel> panels = layoutFitFigure(fits, FitFigure::Fits, size);
    QCOMPARE(panels.size(), 2);
    QCOMPARE(panels[0].line.participant, QStringLiteral("P1")); // as first seen
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawFitFigure(painter, fits, FitFigure::Fits, size);
    painter.end();

    const PlotScale &s = panels[0].scale;
    const double pse = line.fit.estimate->pse;
    QVERIFY(s.xMin < 24 && s.xMax > 36);
    // The disc at 30 (20 of 40 larger) is centred at 0.5, faint inside, with its edge its radius away.
    const QPoint centre(s.column(30), s.row(0.5));
    const int r = int(fitMarkerRadius(40, 40));
    // Up and left of the centre, clear of the curve, the PSE's line and the line at 0.5.
    auto at = [&](QPoint c, double d) { return QColor(image.pixel(c.x() - int(d), c.y() - int(d))); };
    QCOMPARE(at(centre, 0.45 * r), faintColour(QColor(20, 90, 200)));
    QVERIFY(at(centre, 0.71 * r + 3).lightness() > 200);
    // The small disc at 24 (1 of 10) has half that radius.
    const QPoint small(s.column(24), s.row(0.1));
    QCOMPARE(at(small, 0.2 * r), faintColour(QColor(20, 90, 200)));
    // The PSE's line and the test side's, where the curve is not.
    QCOMPARE(QColor(image.pixel(s.column(pse), s.row(0.95))), kPseColour);
    QCOMPARE(QColor(image.pixel(s.column(30), s.row(0.95))), kTestSideColour);
    // The fitted curve where the fit says, 2 px right of the PSE (smoothed: a blue-ish pixel there).
    const double x = pse + 2;
    const int y = s.row(psychometricChance(line.link, 0, pse, line.fit.estimate->sigma, x));
    bool curve = false;
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c(image.pixel(s.column(x), y + dy));
        curve = curve || (c.blue() > c.red() + 60 && c.blue() > 150);
    }
    QVERIFY(curve);
    // The group without a fit still shows its answers, and says it has no fit.
    const FitPanel &none = panels[1];
    QCOMPARE(QColor(image.pixel(none.scale.column(24), none.scale.row(0))), faintColour(QColor(20, 90, 200)));
    QVERIFY(!anyPixel(image, none.scale.area, kPseColour));
}

void TestSummaryPlot::trackFigure()
{
    // Track 1: 36 L, 35 L, 34 N, 35 N, 36 L -> reversals at its trials 3 and 5 (sides 34 and 36).
    // Track 2: 24 N, 25 L -> a reversal at its trial 2 (side 25).
    FitLine line;
    line.participant = QStringLiteral("P1");
    line.condition = {QStringLiteral("stairs120"), 30, 120, false, Method::Staircase};
    const QList<FitTrial> trials{{1, 1, 36, true},  {2, 2, 24, false}, {3, 1, 35, true}, {4, 2, 25, true},
                                 {5, 1, 34, false}, {7, 1, 35, false}, {9, 1, 36, true}};
    line.trials = trials;
    line.staircase = 32.5;
    const QList<FitLine> fits{line};
    QCOMPARE(fitFigureLines(fits, FitFigure::Tracks).size(), 1);
    const QSize size(900, 560);
    const QList<FitPanel> panels = layoutFitFigure(fits, FitFigure::Tracks, size);
    QCOMPARE(panels.size(), 1);
    const PlotScale &s = panels[0].scale;
    QCOMPARE(s.xMax, 5.5); // the longer track's trials
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawFitFigure(painter, fits, FitFigure::Tracks, size);
    painter.end();
    // Each trial of a track at its place in the track, in the track's colour.
    QCOMPARE(QColor(image.pixel(s.column(1), s.row(36))), markerColour(0));
    QCOMPARE(QColor(image.pixel(s.column(4), s.row(35))), markerColour(0));
    QCOMPARE(QColor(image.pixel(s.column(2), s.row(25))), markerColour(1));
    // Reversals ringed (6 px out), the others not.
    auto ringed = [&](double x, double side) {
        return anyPixel(image, QRect(s.column(x) - 6, s.row(side) - 7, 13, 3), Qt::black);
    };
    QVERIFY(ringed(3, 34));
    QVERIFY(ringed(5, 36));
    QVERIFY(ringed(2, 25));
    QVERIFY(!ringed(2, 35));
    QVERIFY(!ringed(1, 24));
    // The estimate's line and the test side's.
    QCOMPARE(QColor(image.pixel(s.area.left() + 2, s.row(32.5))), kPseColour);
    QCOMPARE(QColor(image.pixel(s.area.left() + 2, s.row(30))), kTestSideColour);
}

void TestSummaryPlot::besidePaths_data()
{
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("fits");
    QTest::addColumn<QString>("tracks");
    QTest::newRow("a name") << "out.png"
                            << "out-fits.png"
                            << "out-tracks.png";
    QTest::newRow("a folder with a dot") << "a.b/out.SVG"
                                         << "a.b/out-fits.SVG"
                                         << "a.b/out-tracks.SVG";
    QTest::newRow("two dots") << "study.v2.png"
                              << "study.v2-fits.png"
                              << "study.v2-tracks.png";
}

void TestSummaryPlot::besidePaths()
{
    QFETCH(QString, plot);
    QFETCH(QString, fits);
    QFETCH(QString, tracks);
    QCOMPARE(besidePlotPath(plot, FitFigure::Fits), fits);
    QCOMPARE(besidePlotPath(plot, FitFigure::Tracks), tracks);
}

QTEST_MAIN(TestSummaryPlot)
#include "tst_summaryplot.moc"
