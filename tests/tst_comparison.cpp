// The comparison as black rectangles on white is the figure drawn by pen, brush and rectangles,
// for every side where something happens, in square and oblong panels. Repainting only the
// rectangles a change reports, as the displays do, leaves the new figure exactly, over many random
// and edge-case sequences of steps, jumps and typed values; and a single step touches a few rows
// and columns, not the panel.
#include "referencefigure.h"
#include "stimulus/canvas.h"
#include "stimulus/comparison.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

namespace {

const QSize kPanel(400, 400);

QImage fullRedraw(std::int32_t side, PanelFrame frame, QSize panel = kPanel)
{
    Canvas canvas(panel);
    drawReferenceComparison(canvas, side, frame);
    return canvas.raster();
}

// What a display does with a part it repaints: white, then the black rectangles that fall in it.
void repaint(QImage *shown, const QRect &part, const ComparisonRects &black)
{
    QPainter painter(shown);
    painter.fillRect(part, Qt::white);
    paintComparison(painter, black, QPoint(0, 0), part);
}

// Sides where something happens: none, one pixel, the frame reached and covered, the limits.
const QList<std::int32_t> kEdges{std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::min() + 1,
                                 -1000,
                                 -401,
                                 -400,
                                 -399,
                                 -3,
                                 -2,
                                 -1,
                                 0,
                                 1,
                                 2,
                                 3,
                                 10,
                                 60,
                                 396,
                                 397,
                                 398,
                                 399,
                                 400,
                                 401,
                                 402,
                                 403,
                                 1000,
                                 std::numeric_limits<std::int32_t>::max() - 1,
                                 std::numeric_limits<std::int32_t>::max()};

QString pixelDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return QStringLiteral("first difference at (%1, %2)").arg(x).arg(y);
    return QStringLiteral("no pixel differs");
}

} // namespace

Q_DECLARE_METATYPE(PanelFrame)

class TestComparison : public QObject
{
    Q_OBJECT
private slots:
    void blackRectanglesAreTheFigure_data();
    void blackRectanglesAreTheFigure();
    void changesOnlyWhatDiffers_data();
    void changesOnlyWhatDiffers();
    void aStepTouchesFewPixels();
};

void TestComparison::blackRectanglesAreTheFigure_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<PanelFrame>("frame");
    QTest::addColumn<QSize>("panel");
    for (std::int32_t side : kEdges) {
        QTest::addRow("side %d", side) << int(side) << PanelFrame::Framed << kPanel;
        QTest::addRow("side %d without the frame", side) << int(side) << PanelFrame::Frameless << kPanel;
        // Wider than high: rows and columns must not be taken for each other.
        QTest::addRow("side %d, panel 400 x 300", side) << int(side) << PanelFrame::Framed << QSize(400, 300);
    }
    QTest::addRow("one pixel panel") << 1 << PanelFrame::Framed << QSize(1, 1);
}

void TestComparison::blackRectanglesAreTheFigure()
{
    QFETCH(int, side);
    QFETCH(PanelFrame, frame);
    QFETCH(QSize, panel);
    const ComparisonRects black = comparisonBlack(panel, side, frame);
    for (const QRect &r : black)
        QVERIFY2(QRect(QPoint(0, 0), panel).contains(r), "a black rectangle reaches outside the panel");

    QImage shown(panel, QImage::Format_RGB32);
    shown.fill(Qt::red); // anything but the figure
    repaint(&shown, shown.rect(), black);
    const QImage expected = fullRedraw(side, frame, panel);
    QVERIFY2(shown == expected, qPrintable(pixelDifference(shown, expected)));

    Canvas canvas(panel);
    drawReferenceComparison(canvas, 77); // something else there first
    drawComparison(canvas, side, frame);
    QVERIFY2(canvas.raster() == expected, qPrintable(pixelDifference(canvas.raster(), expected)));
}

void TestComparison::changesOnlyWhatDiffers_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PanelFrame>("frame");
    for (quint32 seed : {1u, 2u, 3u, 4u}) {
        QTest::addRow("steps around the panel, seed %u", seed) << seed << "steps" << PanelFrame::Framed;
        QTest::addRow("jumps and typed values, seed %u", seed) << seed << "jumps" << PanelFrame::Framed;
        QTest::addRow("steps at the edge cases, seed %u", seed) << seed << "edges" << PanelFrame::Framed;
    }
    for (quint32 seed : {5u, 6u}) {
        QTest::addRow("steps without the frame, seed %u", seed) << seed << "steps" << PanelFrame::Frameless;
        QTest::addRow("jumps without the frame, seed %u", seed) << seed << "jumps" << PanelFrame::Frameless;
        QTest::addRow("edge cases without the frame, seed %u", seed) << seed << "edges" << PanelFrame::Frameless;
    }
}

void TestComparison::changesOnlyWhatDiffers()
{
    QFETCH(quint32, seed);
    QFETCH(QString, kind);
    QFETCH(PanelFrame, frame);
    QRandomGenerator random(seed);
    Canvas reference(kPanel); // redrawn in full after every change
    std::int32_t side = kind == u"edges" ? kEdges[random.bounded(int(kEdges.size()))] : random.bounded(-50, 450);
    QImage shown = fullRedraw(side, frame); // what the display holds

    for (int n = 0; n < 400; ++n) {
        std::int64_t next = side;
        if (kind == u"steps") {
            next += random.bounded(2) ? 1 : -1; // held keys and spin buttons
        } else if (kind == u"jumps") {
            switch (random.bounded(4)) {
            case 0: // typing a digit onto the text, or deleting one
                next = random.bounded(2) ? std::int64_t(side) * 10 + random.bounded(10) : side / 10;
                break;
            case 1:
                next = random.bounded(-500, 900);
                break;
            case 2:
                next = std::int32_t(random.generate());
                break;
            default:
                next += random.bounded(-3, 4);
            }
        } else {
            next = random.bounded(3) == 0 ? kEdges[random.bounded(int(kEdges.size()))]
                                          : next + (random.bounded(2) ? 1 : -1);
        }
        next = std::clamp<std::int64_t>(next, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());

        const QList<QRect> changed = comparisonChanges(kPanel, side, std::int32_t(next), frame);
        const ComparisonRects black = comparisonBlack(kPanel, std::int32_t(next), frame);
        for (const QRect &part : changed)
            repaint(&shown, part, black);
        drawReferenceComparison(reference, std::int32_t(next), frame);
        const QImage &expected = reference.raster();
        // A pixel that changed outside every reported rectangle keeps its old colour here.
        QVERIFY2(shown == expected,
                 qPrintable(QStringLiteral("%1 to %2: %3").arg(side).arg(next).arg(pixelDifference(shown, expected))));
        side = std::int32_t(next);
    }
}

void TestComparison::aStepTouchesFewPixels()
{
    // From 60 to 61 the old outline goes and the new one comes: thin strips, side by side at most
    // two pixels wide, and the frame is left alone.
    int area = 0;
    const QList<QRect> changed = comparisonChanges(kPanel, 60, 61);
    for (const QRect &r : changed) {
        area += r.width() * r.height();
        QVERIFY(QRect(1, 1, 398, 398).contains(r));
        QVERIFY(r.width() <= 2 || r.height() <= 2);
    }
    QVERIFY2(area <= 8 * 64, qPrintable(QString::number(area)));
    QVERIFY(area >= 2 * 61);
    // The same side again changes nothing.
    QVERIFY(comparisonChanges(kPanel, 61, 61).isEmpty());
}

QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"
