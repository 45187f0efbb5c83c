/*
 * Builds the test figure as an ordered list of five squares and draws it either into a canvas or,
 * clipped, through a painter. Each square is filled white inside, so later ones cover earlier ones
 * and both routes must keep the list's order.
 */
#include "figures.h"

#include "geometry.h"

#include <QPainter>

std::array<FigureSquare, 5> testFigureSquares(std::int32_t testSide, std::int32_t inducingSide)
{
    const std::int64_t t = testSide;
    const std::int64_t a = geometry::centringOffset(t);
    const std::int64_t i = inducingSide;
    // With sides 100 and 50, a is 150: the test square covers pixels 150 to 250 and the top left
    // one, its corners given in reverse, 100 to 150, sharing the corner pixel.
    return {{
        {a, a, a + t + 1, a + t + 1},                 // test square
        {a + 1, a + 1, a - i, a - i},                 // top left
        {a + t, a + 1, a + t + 1 + i, a - i},         // top right
        {a + t, a + t, a + t + 1 + i, a + t + 1 + i}, // bottom right
        {a + 1, a + t, a - i, a + t + 1 + i},         // bottom left
    }};
}

void drawTestFigure(Canvas &canvas, const std::function<std::int32_t()> &readTestSide,
                    const std::function<std::int32_t()> &readInducingSide)
{
    canvas.setBrushColour(clWhite);
    // Without this the clearing rectangle could leave an outline around the panel.
    canvas.setPenColour(clNone);
    canvas.rectangle(0, 0, canvas.width(), canvas.height());
    canvas.setPenColour(clBlack);

    const std::int32_t t = readTestSide();
    const std::int32_t i = readInducingSide();
    for (const FigureSquare &s : testFigureSquares(t, i))
        canvas.rectangle(s.x1, s.y1, s.x2, s.y2);

    canvas.convertTo24Bit();
}

void paintTestFigure(QPainter &painter, QSize size, std::int32_t testSide, std::int32_t inducingSide, QPoint origin,
                     const QRect &device)
{
    if (!QRect(origin, size).intersects(device))
        return; // a step's strip on the other figure
    for (const FigureSquare &s : testFigureSquares(testSide, inducingSide))
        for (const RectanglePart &part : rectangleParts(size, s.x1, s.y1, s.x2, s.y2, clBlack, clWhite))
            if (const QRect r = part.rect.translated(origin).intersected(device); !r.isEmpty())
                painter.fillRect(r, QColor(toQRgb(part.colour)));
}
