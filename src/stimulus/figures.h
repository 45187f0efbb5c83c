// The test figure, drawn on a panel's canvas or painted straight onto a display. (The comparison
// is drawn by comparison.h.)
#pragma once

#include "canvas.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;

// A Rectangle(x1, y1, x2, y2) call of the figure: black outline, white inside.
struct FigureSquare
{
    std::int64_t x1, y1, x2, y2;
};

// The test square with four inducing squares at its corners, in the order they are drawn over a
// white panel: the test square, then the inducing squares from the top left, clockwise.
std::array<FigureSquare, 5> testFigureSquares(std::int32_t testSide, std::int32_t inducingSide);

// The test figure. The sides are read through the readers only after the panel has been cleared,
// so a reader that throws leaves a plain white panel. Ends with the raster in 24 bits per pixel.
void drawTestFigure(Canvas &canvas, const std::function<std::int32_t()> &readTestSide,
                    const std::function<std::int32_t()> &readInducingSide);

// The same pixels painted: the figure of a `size` panel whose top-left corner is at `origin`,
// where it falls in `device`, over a part the painter, drawing in device pixels, has already
// filled white.
void paintTestFigure(QPainter &painter, QSize size, std::int32_t testSide, std::int32_t inducingSide, QPoint origin,
                     const QRect &device);
