// The test figure, drawn on a panel's canvas. (The comparison is drawn by comparison.h.)
#pragma once

#include "canvas.h"

#include <cstdint>
#include <functional>

// The test square with four inducing squares at its corners. The sides are read through the
// readers only after the panel has been cleared, so a reader that throws leaves a plain white
// panel. Ends with the raster in 24 bits per pixel.
void drawTestFigure(Canvas &canvas, const std::function<std::int32_t()> &readTestSide,
                    const std::function<std::int32_t()> &readInducingSide);
