// The comparison figure as a handful of black rectangles on white, and the rectangles that a
// change of side touches.
//
// The figure depends on the side alone: a pixel is black when it lies on the square's outline, or
// on the panel's one-pixel frame and not inside the square (a square larger than the panel covers
// the frame with its white inside). Everything else is white. So a display needs no raster of it:
// it fills what it repaints white and the black rectangles over that, and a change of side touches
// at most the two outlines and the frame.
#pragma once

#include "canvas.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>

class QPainter;

// The experiment window frames its comparison panel; the observer's display shows the square on
// plain white, as it shows the test figure.
enum class PanelFrame { Framed, Frameless };

// A few rectangles held in place: the outline's four edges and, framed, up to two pieces of each
// frame line.
struct ComparisonRects
{
    std::array<QRect, 12> rects;
    int count = 0;
    void add(const QRect &r) { rects[std::size_t(count++)] = r; }
    const QRect *begin() const { return rects.data(); }
    const QRect *end() const { return rects.data() + count; }
    QRect *begin() { return rects.data(); }
    QRect *end() { return rects.data() + count; }
};

// The black pixels of the figure for `side` in a panel of `size`, clipped to it. The rectangles
// may overlap; everything outside them is white.
ComparisonRects comparisonBlack(QSize size, std::int32_t side, PanelFrame frame = PanelFrame::Framed);

// Rectangles that hold every pixel whose colour differs between the figures for `from` and `to`
// (none when nothing differs): thin strips along the outlines and the frame.
QList<QRect> comparisonChanges(QSize size, std::int32_t from, std::int32_t to, PanelFrame frame = PanelFrame::Framed);

// Fills the black rectangles of a figure placed at `origin` that fall in `device`, over a part the
// painter, drawing in device pixels, has already filled white. Leaves the painter without a pen
// and with a black brush.
void paintComparison(QPainter &painter, const ComparisonRects &black, QPoint origin, const QRect &device);

// The whole figure drawn into a raster, white and then the black rectangles.
void drawComparison(Canvas &canvas, std::int32_t side, PanelFrame frame = PanelFrame::Framed);
