// The comparison figure drawn the plain way, with the canvas's pen, brush and rectangles: the
// rule itself, against which tests, fuzzing and benchmarks hold the program's own drawing and painting.
#pragma once

#include "stimulus/canvas.h"
#include "stimulus/comparison.h"

#include <cstdint>

// A white panel, framed or not, with one square of the given side.
void drawReferenceComparison(Canvas &canvas, std::int32_t side, PanelFrame frame = PanelFrame::Framed);
