// The drawing rules and both figures, checked pixel by pixel against expected rasters that are
// built from the squares' spans (expectedraster.h), never with the drawing code itself.
#include "expectedraster.h"
#include "referencefigure.h"
#include "stimulus/canvas.h"
#include "stimulus/card.h"
#include "stimulus/figures.h"
#include "stimulus/geometry.h"
#include "stimulus/observerlayout.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// A small raster as text: '.' white, '#' black, 'r' red.
QStringList asText(const QImage &image)
{
    // Gives one string per row, top to bottom, so a failed QCOMPARE of two lists points at the row
    // that differs.
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            // QImage::pixel gives 0xAARRGGBB whatever the image's format. Masking off the alpha
            // byte lets an opaque white, 0xFFFFFFFF, compare equal to 0xFFFFFF.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            // A colour outside the three becomes '?', which no expected raster contains, so a
            // stray shade fails the comparison instead of passing as a near match.
            row += p == 0xFFFFFF ? u'.' : p == 0x000000 ? u'#' : p == 0xFF0000 ? u'r' : u'?';
        }
        rows << row;
    }
    return rows;
}

// The channel order is the reverse of QRgb's: this value reaches the raster as 0xFF0000, which
// asText shows as 'r'.
constexpr Colour kRed{0x0000FF}; // 0x00BBGGRR

// Wraps a fixed side as a callable, because drawTestFigure takes functions that it calls for the
// two sides while it draws, not the numbers themselves.
auto constant(std::int32_t value)
{
    return [value] { return value; };
}

} // namespace

// Qt Test calls the private slots in the order declared, and runs a slot once for each row that
// the slot of the same name ending in _data has added. Every test makes its own canvases, so no
// test depends on what another drew. The class stands in a .cpp file, so moc's output has to be
// included after it, at the end.
class TestFigures : public QObject
{
    Q_OBJECT
private slots:
    void halfRoundsToEven_data();
    void halfRoundsToEven();
    void centringOffset_data();
    void centringOffset();
    void rectangleRule_data();
    void rectangleRule();
    void rectangleKeepsItsFormat();
    void testFigure_data();
    void testFigure();
    void testFigurePaintedWhereSquaresOverlap_data();
    void testFigurePaintedWhereSquaresOverlap();
    void testFigureClearsEdgesAnEarlierFigureReached();
    void testFigureReadsSidesAfterClearing();
    void testFigureFailureLeavesPlainWhite_data();
    void testFigureFailureLeavesPlainWhite();
    void testRasterIs24BitAfterEveryDrawing();
    void comparisonFigure_data();
    void comparisonFigure();
    void comparisonSquareCoversTheTestSquare();
    void observerLayout_data();
    void observerLayout();
    void cardGeometry_data();
    void cardGeometry();
};

// The function under test takes twice the value to be rounded, so halves stay exact integers:
// numerator 31 stands for 15.5. A tie goes to the even neighbour, which is why 31 goes up to 16
// but 29 goes down to 14.
void TestFigures::halfRoundsToEven_data()
{
    QTest::addColumn<qint64>("numerator");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("exact") << qint64{30} << qint64{15};
    QTest::newRow("15.5 up to 16") << qint64{31} << qint64{16};
    QTest::newRow("14.5 down to 14") << qint64{29} << qint64{14};
    QTest::newRow("30.5 down to 30") << qint64{61} << qint64{30};
    QTest::newRow("5.5 up to 6") << qint64{11} << qint64{6};
    QTest::newRow("0.5 down to 0") << qint64{1} << qint64{0};
    QTest::newRow("-0.5 up to 0") << qint64{-1} << qint64{0};
    QTest::newRow("-4.5 up to -4") << qint64{-9} << qint64{-4};
    QTest::newRow("-5.5 down to -6") << qint64{-11} << qint64{-6};
    // Centring rounds half of side + 1, so the largest 32-bit side gives this numerator, one past
    // what 32 bits hold. The sum has to be made in 64 bits.
    QTest::newRow("int max + 1") << qint64{2147483648LL} << qint64{1073741824LL};
    // The smallest 32-bit side gives this numerator. Half of it is -1073741823.5, and the even
    // neighbour is the one further from zero.
    QTest::newRow("int min + 1") << qint64{-2147483647LL} << qint64{-1073741824LL};
}

void TestFigures::halfRoundsToEven()
{
    QFETCH(qint64, numerator);
    QFETCH(qint64, expected);
    // The braces refuse a narrowing conversion, so this line would stop compiling if the function
    // came to return a floating-point type.
    QCOMPARE(qint64{geometry::halfRoundedToEven(numerator)}, expected);
}

// The offsets are 200, half the panel, less (side + 1) / 2 rounded to even. For side 30 that is
// 15.5, rounded to 16, giving 184; for side 60 it is 30.5, rounded to 30, giving 170.
void TestFigures::centringOffset_data()
{
    QTest::addColumn<qint64>("side");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("default test side") << qint64{30} << qint64{184};
    QTest::newRow("28: 14.5 rounds to 14") << qint64{28} << qint64{186};
    QTest::newRow("29") << qint64{29} << qint64{185};
    // 32 / 2 is exactly 16, so side 31 shares its offset with sides 30 and 32, whose halves 15.5
    // and 16.5 both round to 16.
    QTest::newRow("31") << qint64{31} << qint64{184};
    QTest::newRow("32: 16.5 rounds to 16") << qint64{32} << qint64{184};
    QTest::newRow("10") << qint64{10} << qint64{194};
    QTest::newRow("60") << qint64{60} << qint64{170};
    QTest::newRow("0") << qint64{0} << qint64{200};
    // A negative side puts the offset past the centre, 200 + 4, and the square then extends back
    // from there.
    QTest::newRow("-10: -4.5 rounds to -4") << qint64{-10} << qint64{204};
}

void TestFigures::centringOffset()
{
    QFETCH(qint64, side);
    QFETCH(qint64, offset);
    QCOMPARE(qint64{geometry::centringOffset(side)}, offset);
}

// Each expected raster is eight characters wide and five rows high, the size of the canvas in
// rectangleRule. The coordinates are 64-bit so that rows can place corners beyond the 32-bit
// range.
void TestFigures::rectangleRule_data()
{
    QTest::addColumn<qint64>("x1");
    QTest::addColumn<qint64>("y1");
    QTest::addColumn<qint64>("x2");
    QTest::addColumn<qint64>("y2");
    QTest::addColumn<bool>("penNone");
    QTest::addColumn<QStringList>("expected");

    // From (1, 1) to (5, 4) the pixels drawn are columns 1 to 4 and rows 1 to 3. The border is one
    // pixel wide and lies inside that area.
    QTest::newRow("right and bottom exclusive") << qint64{1} << qint64{1} << qint64{5} << qint64{4} << false
                                                << QStringList{"........", //
                                                               ".####...", //
                                                               ".#rr#...", //
                                                               ".####...", //
                                                               "........"};
    QTest::newRow("corners given in reverse") << qint64{5} << qint64{4} << qint64{1} << qint64{1} << false
                                              << QStringList{"........", //
                                                             ".####...", //
                                                             ".#rr#...", //
                                                             ".####...", //
                                                             "........"};
    // Columns 2 and 3 are both border, so no column is left for the brush.
    QTest::newRow("two wide, no inside") << qint64{2} << qint64{0} << qint64{4} << qint64{5} << false
                                         << QStringList{"..##....", "..##....", "..##....", "..##....", "..##...."};
    QTest::newRow("one high") << qint64{1} << qint64{2} << qint64{6} << qint64{3} << false
                              << QStringList{"........", "........", ".#####..", "........", "........"};
    QTest::newRow("one pixel") << qint64{2} << qint64{2} << qint64{3} << qint64{3} << false
                               << QStringList{"........", "........", "..#.....", "........", "........"};
    QTest::newRow("no extent in x draws nothing")
        << qint64{3} << qint64{1} << qint64{3} << qint64{4} << false
        << QStringList{"........", "........", "........", "........", "........"};
    // The border belongs to the rectangle's true sides, not to the clipped ones. Its left and top
    // sides lie at -3 and -2, so on the canvas only column 2 and row 2 are black.
    QTest::newRow("clipped at the left and top: no border there")
        << qint64{-3} << qint64{-2} << qint64{3} << qint64{3} << false
        << QStringList{"rr#.....", //
                       "rr#.....", //
                       "###.....", //
                       "........", //
                       "........"};
    QTest::newRow("clipped at the right and bottom")
        << qint64{5} << qint64{2} << qint64{100} << qint64{100} << false
        << QStringList{"........", "........", ".....###", ".....#rr", ".....#rr"};
    QTest::newRow("far outside draws nothing")
        << qint64{-5000000000LL} << qint64{10} << qint64{-4000000000LL} << qint64{20} << false
        << QStringList{"........", "........", "........", "........", "........"};
    // All four sides are off the canvas, so only the brush shows.
    QTest::newRow("covering everything from far away")
        << qint64{-5000000000LL} << qint64{-5000000000LL} << qint64{5000000000LL} << qint64{5000000000LL} << false
        << QStringList{"rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr"};
    // Without a pen the rectangle keeps its full extent: the edge pixels are filled too, not left
    // as they were.
    QTest::newRow("none pen: the border takes the brush")
        << qint64{0} << qint64{0} << qint64{8} << qint64{5} << true
        << QStringList{"rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr"};
}

void TestFigures::rectangleRule()
{
    QFETCH(qint64, x1);
    QFETCH(qint64, y1);
    QFETCH(qint64, x2);
    QFETCH(qint64, y2);
    QFETCH(bool, penNone);
    QFETCH(QStringList, expected);

    // The same rule in the screen's format and in the 24-bit one a saved raster is drawn in.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        Canvas canvas(QSize(8, 5), format);
        canvas.setPenColour(penNone ? clNone : clBlack);
        canvas.setBrushColour(kRed);
        canvas.rectangle(x1, y1, x2, y2);
        // Drawing must leave the format as it was. A silent conversion would give the same text
        // below, so only this line would notice it.
        QCOMPARE(canvas.raster().format(), format);
        QCOMPARE(asText(canvas.raster()), expected);
    }
}

// Covers a canvas converted after it was made, where rectangleRule creates its canvases in the
// format it wants. No pen is set here, so the black border also shows the pen a new canvas starts
// with.
void TestFigures::rectangleKeepsItsFormat()
{
    Canvas canvas(QSize(8, 5));
    canvas.convertTo24Bit();
    canvas.setBrushColour(kRed);
    canvas.rectangle(1, 1, 5, 4);
    QCOMPARE(canvas.raster().format(), QImage::Format_RGB888);
    QCOMPARE(asText(canvas.raster()), (QStringList{"........", ".####...", ".#rr#...", ".####...", "........"}));
}

// Corners are inclusive here. With A the centring offset and B = A + t, the test square spans A to
// B and each inducing square reaches i outward from one of its corners. For t 30 and i 120, A is
// 184 and B is 214, so the outer sides lie at 184 - 120 = 64 and 214 + 120 = 334. Neighbouring
// squares share the corner pixel where they meet.
void TestFigures::testFigure_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("i");
    QTest::addColumn<Squares>("squares");

    // Test square, then top-left, top-right, bottom-right and bottom-left inducing squares.
    QTest::newRow("defaults 30 and 120") << 30 << 120
                                         << Squares{{184, 184, 214, 214},
                                                    {64, 64, 184, 184},
                                                    {214, 64, 334, 184},
                                                    {214, 214, 334, 334},
                                                    {64, 214, 184, 334}};
    // Sides 28 and 29 both end at 214, since A drops by one as the side grows by one: 186 + 28 =
    // 185 + 29.
    QTest::newRow("t 28: A 186") << 28 << 10
                                 << Squares{{186, 186, 214, 214},
                                            {176, 176, 186, 186},
                                            {214, 176, 224, 186},
                                            {214, 214, 224, 224},
                                            {176, 214, 186, 224}};
    QTest::newRow("t 29: A 185") << 29 << 10
                                 << Squares{{185, 185, 214, 214},
                                            {175, 175, 185, 185},
                                            {214, 175, 224, 185},
                                            {214, 214, 224, 224},
                                            {175, 214, 185, 224}};
    QTest::newRow("t 31: A 184") << 31 << 10
                                 << Squares{{184, 184, 215, 215},
                                            {174, 174, 184, 184},
                                            {215, 174, 225, 184},
                                            {215, 215, 225, 225},
                                            {174, 215, 184, 225}};
    QTest::newRow("t 32: A 184") << 32 << 10
                                 << Squares{{184, 184, 216, 216},
                                            {174, 174, 184, 184},
                                            {216, 174, 226, 184},
                                            {216, 216, 226, 226},
                                            {174, 216, 184, 226}};
    // An inducing square of side 0 could be no more than one pixel on a corner of the test square,
    // and that pixel is black already.
    QTest::newRow("inducing side 0: only the test square") << 30 << 0 << Squares{{184, 184, 214, 214}};
    // With both corners at 200 the test square is a single pixel, and all four inducing squares
    // meet there.
    QTest::newRow("test side 0") << 0 << 20
                                 << Squares{{200, 200, 200, 200},
                                            {180, 180, 200, 200},
                                            {200, 180, 220, 200},
                                            {200, 200, 220, 220},
                                            {180, 200, 200, 220}};
    // The outer sides, at 184 - 250 = -66 and 214 + 250 = 464, fall outside the panel. Only the
    // sides nearest the test square show.
    QTest::newRow("inducing squares clipped at the edges") << 30 << 250
                                                           << Squares{{184, 184, 214, 214},
                                                                      {-66, -66, 184, 184},
                                                                      {214, -66, 464, 184},
                                                                      {214, 214, 464, 464},
                                                                      {-66, 214, 184, 464}};
    // Only the inner sides remain on the panel: four lines across it.
    QTest::newRow("inducing side int max") << 30 << 2147483647
                                           << Squares{{184, -3000000000LL, 184, 3000000000LL},
                                                      {214, -3000000000LL, 214, 3000000000LL},
                                                      {-3000000000LL, 184, 3000000000LL, 184},
                                                      {-3000000000LL, 214, 3000000000LL, 214}};
    // A is 200 - 1073741824, far to the left, and B is as far to the right. The panel lies wholly
    // inside the test square, so it stays white.
    QTest::newRow("both sides int max lie off the panel") << 2147483647 << 2147483647 << Squares{};
    // The outer side of the top-left square is A - i = 1073742024 + 2147483648 = 3221225672, which
    // no longer fits in 32 bits. A wrapped coordinate could bring a line back onto the panel.
    QTest::newRow("both sides int min lie off the panel") << int{INT32_MIN} << int{INT32_MIN} << Squares{};
}

// Checks two routes to the same picture against one expected raster: drawTestFigure on a canvas,
// and paintTestFigure through a QPainter on a larger image.
void TestFigures::testFigure()
{
    QFETCH(int, t);
    QFETCH(int, i);
    QFETCH(Squares, squares);

    Canvas canvas(QSize(400, 400));
    drawTestFigure(canvas, constant(t), constant(i));
    // The second argument says whether the panel has its frame. The test figure has none.
    COMPARE_RASTER(canvas.raster(), expectedRaster(squares, false));

    // Painted as the displays paint it: part by part, each filled white first, with the figure at
    // an offset on a larger surface. Outside its 400 x 400 square all stays white.
    const QPoint origin(50, 30);
    QImage shown(500, 460, QImage::Format_RGB32);
    // Red is no colour of the figure, so a pixel that no part reaches shows up in the checks
    // below.
    shown.fill(Qt::red);
    {
        // The painter lives in a scope of its own so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&shown);
        // The four parts tile the 500 x 460 surface with no gap or overlap. Taking off the origin,
        // the cuts run through the figure at row 200 and around column 210, inside the default
        // test square, and one part is a single pixel wide.
        for (const QRect &part :
             {QRect(0, 0, 500, 230), QRect(0, 230, 260, 230), QRect(260, 230, 1, 230), QRect(261, 230, 239, 230)}) {
            painter.fillRect(part, Qt::white);
            paintTestFigure(painter, QSize(400, 400), t, i, origin, part);
        }
    }
    const QRect figure(origin, QSize(400, 400));
    // Copying out the figure's rectangle undoes the offset, so the same squares serve for both
    // routes.
    COMPARE_RASTER(shown.copy(figure), expectedRaster(squares, false));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (!figure.contains(x, y) && (shown.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) outside the figure is not white").arg(x).arg(y)));
}

// Negative sides make later squares' white insides cover earlier outlines: painted, the figure
// must still be the drawn raster (checked above against squares of its own).
void TestFigures::testFigurePaintedWhereSquaresOverlap_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("i");
    // The top-left square's outer corner is 184 + 100 = 284, so it spans 184 to 284 and lies over
    // the test square, which ends at 214.
    QTest::newRow("negative inducing side") << 30 << -100;
    // A is 224 and B is 224 - 50 = 174, so the corners of the test square come in reverse.
    QTest::newRow("negative test side") << -50 << 20;
    QTest::newRow("both -1") << -1 << -1;
    // The test square spans 150 to 250. The top-left square reaches from 150 to 450 and so covers
    // all of it.
    QTest::newRow("inducing squares over the whole test square") << 100 << -300;
    // A is 200 - 200 = 0 and B is 400, one past the last column and row. The left and top sides
    // are on the panel, the right and bottom ones are not.
    QTest::newRow("test square past the panel") << 400 << 60;
    QTest::newRow("test side int max, negative inducing side") << 2147483647 << -5;
}

void TestFigures::testFigurePaintedWhereSquaresOverlap()
{
    QFETCH(int, t);
    QFETCH(int, i);
    Canvas canvas(QSize(400, 400));
    drawTestFigure(canvas, constant(t), constant(i));
    QImage shown(400, 400, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        paintTestFigure(painter, QSize(400, 400), t, i, QPoint(0, 0), shown.rect());
    }
    // The canvas holds a 24-bit raster after drawTestFigure and the painted image a 32-bit one.
    // What has to agree is the picture, not the storage.
    COMPARE_RASTER(shown, canvas.raster());
}

void TestFigures::testFigureClearsEdgesAnEarlierFigureReached()
{
    Canvas canvas(QSize(400, 400));
    // Inducing side 184 puts the top-left square's outer sides on column 0 and row 0.
    drawTestFigure(canvas, constant(30), constant(184));
    // Makes sure the first figure really reached the edges. Otherwise the comparison after the
    // second drawing could pass without testing the clearing.
    QCOMPARE(canvas.raster().pixel(0, 100) & 0xFFFFFF, 0x000000u);
    QCOMPARE(canvas.raster().pixel(100, 0) & 0xFFFFFF, 0x000000u);

    // This figure's outer sides lie at 64 and 334, so whatever is left on row 0 or column 0 can
    // only come from the first drawing.
    drawTestFigure(canvas, constant(30), constant(120));
    COMPARE_RASTER(
        canvas.raster(),
        expectedRaster(
            {{184, 184, 214, 214}, {64, 64, 184, 184}, {214, 64, 334, 184}, {214, 214, 334, 334}, {64, 214, 184, 334}},
            false));
}

// Fixes the order of work in drawTestFigure: clear the panel, read the test side, read the
// inducing side. The callbacks look at the canvas while the call is still running.
void TestFigures::testFigureReadsSidesAfterClearing()
{
    Canvas canvas(QSize(400, 400));
    // Leaves a figure on the canvas, so that finding it white in the callback proves a clearing
    // and not merely a fresh canvas.
    drawTestFigure(canvas, constant(30), constant(120));

    QStringList reads;
    const QImage white = expectedRaster({}, false);
    bool clearedBeforeFirstRead = false;
    drawTestFigure(
        canvas,
        [&] {
            reads << "t";
            QByteArray why;
            // Only the result is kept here. QVERIFY returns from the function it stands in, which
            // a lambda that returns a side cannot do, so the check waits until the drawing is
            // over.
            clearedBeforeFirstRead = sameRaster(canvas.raster(), white, "cleared", &why);
            return 40;
        },
        [&] {
            reads << "i";
            return 50;
        });
    // Comparing the whole list also shows that each side is read exactly once.
    QCOMPARE(reads, (QStringList{"t", "i"}));
    QVERIFY(clearedBeforeFirstRead);
}

void TestFigures::testFigureFailureLeavesPlainWhite_data()
{
    QTest::addColumn<bool>("testSideFails");
    QTest::newRow("test side invalid") << true;
    QTest::newRow("inducing side invalid") << false;
}

// When a side cannot be read, the exception must reach the caller, and the canvas must hold
// neither the earlier figure nor part of the new one.
void TestFigures::testFigureFailureLeavesPlainWhite()
{
    QFETCH(bool, testSideFails);
    Canvas canvas(QSize(400, 400));
    drawTestFigure(canvas, constant(30), constant(120));

    bool inducingRead = false;
    // The return type is spelled out because the body only throws; left to deduction it would be
    // void, which is no side.
    auto fail = []() -> std::int32_t { throw std::runtime_error("not an integer"); };
    auto readInducing = [&]() -> std::int32_t {
        inducingRead = true;
        // Throws only in the row where the test side is good. In the other row the 120 would be
        // returned, but the test side's exception has to come first.
        return testSideFails ? 120 : fail();
    };
    if (testSideFails)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, drawTestFigure(canvas, fail, readInducing));
    else
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, drawTestFigure(canvas, constant(30), readInducing));

    // A failing test side must end the drawing before the inducing side is asked for.
    QCOMPARE(inducingRead, !testSideFails);
    // In the second row the test side was valid, yet its square must not appear, so nothing may be
    // drawn until both sides are known.
    COMPARE_RASTER(canvas.raster(), expectedRaster({}, false));
}

// The first drawing turns a 32-bit raster into a 24-bit one. The second starts from 24 bits and
// must still clear and draw correctly.
void TestFigures::testRasterIs24BitAfterEveryDrawing()
{
    Canvas canvas(QSize(400, 400));
    QCOMPARE(canvas.raster().format(), QImage::Format_RGB32);
    drawTestFigure(canvas, constant(30), constant(120));
    QCOMPARE(canvas.raster().format(), QImage::Format_RGB888);
    drawTestFigure(canvas, constant(31), constant(0));
    QCOMPARE(canvas.raster().format(), QImage::Format_RGB888);
    COMPARE_RASTER(canvas.raster(), expectedRaster({{184, 184, 215, 215}}, false));
}

// The square starts at the centring offset and its far corner is offset + v, inclusive: for 150
// that is 124 and 274. The last column tells whether the panel's frame is still visible
// afterwards.
void TestFigures::comparisonFigure_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<Squares>("squares");
    QTest::addColumn<bool>("framed");
    QTest::newRow("10") << 10 << Squares{{194, 194, 204, 204}} << true;
    QTest::newRow("60: 30.5 rounds to 30") << 60 << Squares{{170, 170, 230, 230}} << true;
    QTest::newRow("150") << 150 << Squares{{124, 124, 274, 274}} << true;
    QTest::newRow("30") << 30 << Squares{{184, 184, 214, 214}} << true;
    // The inclusive corners coincide at 200, which is one pixel and not nothing.
    QTest::newRow("0: one pixel") << 0 << Squares{{200, 200, 200, 200}} << true;
    // The offset is 204. One past the far corner is 204 - 10 + 1 = 195, so the corners come
    // reversed, and put in order they cover 195 up to but not including 204.
    QTest::newRow("-10: corners put in order") << -10 << Squares{{195, 195, 203, 203}} << true;
    // One past the far corner is 200 - 1 + 1 = 200, the same as the offset, so the rectangle has
    // no extent and the frame stands alone.
    QTest::newRow("-1: no extent") << -1 << Squares{} << true;
    // The offset is 200 - 400 / 2 = 0, so the outline runs along columns and rows 0 and 399, the
    // panel's own edge.
    QTest::newRow("399 lies on the frame") << 399 << Squares{{0, 0, 399, 399}} << true;
    // A square larger than the panel fills it white, frame included.
    QTest::newRow("500: fill covers the frame") << 500 << Squares{{-50, -50, 450, 450}} << false;
    QTest::newRow("int max") << 2147483647 << Squares{} << false;
    // The offset is 1073742024 and the far corner about as far on the negative side. Put in order,
    // the square covers the whole panel, and its white inside hides the frame.
    QTest::newRow("int min") << int{INT32_MIN} << Squares{} << false;
}

void TestFigures::comparisonFigure()
{
    QFETCH(int, v);
    QFETCH(Squares, squares);
    QFETCH(bool, framed);
    Canvas canvas(QSize(400, 400));
    // Leaves a square from 124 to 274 on the canvas, which the next call must remove before it
    // draws its own.
    drawReferenceComparison(canvas, 150);
    drawReferenceComparison(canvas, v);
    COMPARE_RASTER(canvas.raster(), expectedRaster(squares, framed));
    // Unlike the test figure, the comparison figure leaves the raster in the screen's 32-bit
    // format.
    QCOMPARE(canvas.raster().format(), QImage::Format_RGB32);
}

void TestFigures::comparisonSquareCoversTheTestSquare()
{
    // The observer's match must be exact: equal sides give the same pixels in both panels.
    for (int side : {1, 2, 3, 4, 5, 8, 29, 30, 31, 32, 33, 100, 101}) {
        Canvas test(QSize(400, 400));
        Canvas comparison(QSize(400, 400));
        // Inducing side 0 leaves the test square alone on its panel, so the two rasters can be
        // compared directly.
        drawTestFigure(test, constant(side), constant(0));
        drawReferenceComparison(comparison, side);
        // The outermost ring of pixels is left out, because the comparison panel has its frame
        // there and the test panel does not.
        for (int y = 1; y < 399; ++y)
            for (int x = 1; x < 399; ++x)
                QVERIFY2((test.raster().pixel(x, y) & 0xFFFFFF) == (comparison.raster().pixel(x, y) & 0xFFFFFF),
                         qPrintable(QStringLiteral("side %1 differs at (%2, %3)").arg(side).arg(x).arg(y)));
    }
}

// The two 400 x 400 rasters lie separation pixels apart, left edge to left edge, and the pair is
// centred. On 1920 x 1080 with 424 the pair is 824 wide, so it starts at (1920 - 824) / 2 = 548,
// and the second raster at 548 + 424 = 972. The top is (1080 - 400) / 2 = 340.
void TestFigures::observerLayout_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("separation");
    QTest::addColumn<bool>("testOnRight");
    QTest::addColumn<QPoint>("test"); // (-1, -1): refused
    QTest::addColumn<QPoint>("comparison");
    const QPoint refused(-1, -1);
    QTest::newRow("1920 x 1080, the window's 424")
        << QSize(1920, 1080) << 424 << false << QPoint(548, 340) << QPoint(972, 340);
    QTest::newRow("odd screen and odd separation: both halves rounded down")
        << QSize(1281, 1023) << 501 << false << QPoint(190, 311) << QPoint(691, 311);
    QTest::newRow("test on the right swaps the places")
        << QSize(1920, 1080) << 424 << true << QPoint(972, 340) << QPoint(548, 340);
    // 424 + 400 = 824 leaves no margin, and a zero margin is still accepted. The next two rows
    // take away one pixel each way.
    QTest::newRow("exactly wide and high enough") << QSize(824, 400) << 424 << false << QPoint(0, 0) << QPoint(424, 0);
    QTest::newRow("one pixel too narrow") << QSize(823, 400) << 424 << false << refused << refused;
    QTest::newRow("one pixel too low") << QSize(824, 399) << 424 << false << refused << refused;
    // A raster is 400 wide, so at a separation of 399 the two would share a column.
    QTest::newRow("rasters would overlap") << QSize(1920, 1080) << 399 << false << refused << refused;
    QTest::newRow("separation past any screen") << QSize(1920, 1080) << 100000 << false << refused << refused;
}

void TestFigures::observerLayout()
{
    QFETCH(QSize, screen);
    QFETCH(int, separation);
    QFETCH(bool, testOnRight);
    QFETCH(QPoint, test);
    QFETCH(QPoint, comparison);
    // The leading :: is needed because inside the class the plain name means this test slot, which
    // hides the free function.
    const std::optional<ObserverLayout> at = ::observerLayout(screen, separation, testOnRight);
    // An empty optional is how a layout is refused, so it must be empty exactly in the rows marked
    // (-1, -1).
    QCOMPARE(at.has_value(), test != QPoint(-1, -1));
    if (at) {
        QCOMPARE(at->test, test);
        QCOMPARE(at->comparison, comparison);
    }
}

void TestFigures::cardGeometry_data()
{
    // Worked by hand: width = 85.60 * px/mm, height = width * 53.98 / 85.60, radius =
    // width * 3.18 / 85.60, each to the nearest pixel.
    QTest::addColumn<double>("pxPerMm");
    // Height and radius are worked from the width after it has been rounded to whole pixels: at
    // 0.5 px/mm the width is 43, and 43 * 53.98 / 85.60 = 27.116.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("radius");
    QTest::newRow("the usual 96 dpi guess, 3.78") << 3.78 << 324 << 204 << 12; // 323.568, 204.317, 12.036
    QTest::newRow("the least accepted, 0.5") << 0.5 << 43 << 27 << 2;          // 42.8, 27.116, 1.597
    QTest::newRow("one pixel per mm") << 1.0 << 86 << 54 << 3;                 // 85.6, 54.232, 3.195
    QTest::newRow("4.5: the height rounds down") << 4.5 << 385 << 243 << 14;   // 385.2, 242.784, 14.303
    QTest::newRow("10: the radius rounds up") << 10.0 << 856 << 540 << 32;     // 856, 539.8, 31.8
    QTest::newRow("the most accepted, 100") << 100.0 << 8560 << 5398 << 318;   // exact
}

void TestFigures::cardGeometry()
{
    QFETCH(double, pxPerMm);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, radius);
    QCOMPARE(cardWidthFor(pxPerMm), width);
    // Built from the width alone, as the resolution plays no further part once the width is known.
    const CardOutline card = cardForWidth(width);
    QCOMPARE(card.width, width);
    QCOMPARE(card.height, height);
    QCOMPARE(card.radius, radius);
    // At 100 px/mm the image would be 8560 x 5398, some 46 million pixels, and the loops below
    // look at each of them. That row checks the numbers only.
    if (width > 1000)
        return;
    // The outline spans the whole image: its straight edges along all four sides between the
    // corners, the corners themselves rounded off (their corner pixel white), and it is symmetric.
    const QImage image = drawCard(card);
    QCOMPARE(image.size(), QSize(width, height));
    auto black = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0; };
    // The straight part excludes the corners' radius at both ends: for a width of 324 and a radius
    // of 12 it is columns 12 to 311.
    for (int x = radius; x < width - radius; ++x)
        QVERIFY(black(x, 0) && black(x, height - 1));
    for (int y = radius; y < height - radius; ++y)
        QVERIFY(black(0, y) && black(width - 1, y));
    QVERIFY(!black(0, 0) && !black(width - 1, height - 1));
    // The centre must stay white: the card is an outline, not a filled shape.
    QVERIFY(!black(width / 2, height / 2));
    // Each pixel is compared with the one opposite it through the centre, so an outline shifted by
    // a single pixel fails.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(black(x, y), black(width - 1 - x, height - 1 - y));
    // Every row and column is reached: the corner arcs leave no gap in the outline.
    for (int y = 0; y < height; ++y) {
        int count = 0;
        for (int x = 0; x < width; ++x)
            count += black(x, y);
        // A row crosses the outline on the left and on the right, so it holds at least two black
        // pixels. Fewer would mean a break where an arc steps from one row to the next.
        QVERIFY2(count >= 2, qPrintable(QStringLiteral("row %1 has %2 black pixels").arg(y).arg(count)));
    }
}

// Runs without a GUI application, which is enough because everything here is painted into QImage
// and no window is opened.
QTEST_GUILESS_MAIN(TestFigures)

#include "tst_figures.moc"
