// The experiment's two figures, drawn on a panel's canvas.
#pragma once

#include "canvas.h"

#include <cstdint>
#include <functional>

// The test square with four inducing squares at its corners. The sides are read through the
// readers only after the panel has been cleared, so a reader that throws leaves a plain white
// panel. Ends with the raster in 24 bits per pixel.
void drawTestFigure(Canvas &canvas, const std::function<std::int32_t()> &readTestSide,
                    const std::function<std::int32_t()> &readInducingSide);

// A framed white panel with one square of the given side.
void drawComparisonFigure(Canvas &canvas, std::int32_t side);
