// The comparison figure drawn lean, and redrawn from one side to another by changing only the
// pixels that differ.
//
// The finished figure depends on the side alone: a pixel is black when it lies on the square's
// outline, or on the panel's one-pixel frame and not inside the square (a square larger than the
// panel covers the frame with its white inside). Everything else is white. So a change of side
// touches at most the two outlines and the frame.
#pragma once

#include "canvas.h"

#include <QList>
#include <QRect>

#include <cstdint>

// The experiment window frames its comparison panel; the observer's display shows the square on
// plain white, as it shows the test figure.
enum class PanelFrame { Framed, Frameless };

// The whole figure, each row written once through one pointer. The same pixels as the figure's
// drawing with pen, brush and rectangles.
void drawComparisonLean(Canvas &canvas, std::int32_t side, PanelFrame frame = PanelFrame::Framed);

// Turns the figure for `from` (which the raster must hold) into the figure for `to`, writing
// only the pixels that differ. Returns the rectangles that hold them (none when nothing changed).
QList<QRect> redrawComparison(Canvas &canvas, std::int32_t from, std::int32_t to,
                              PanelFrame frame = PanelFrame::Framed);
