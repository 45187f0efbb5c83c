#include "referencefigure.h"

#include "stimulus/geometry.h"

void drawReferenceComparison(Canvas &canvas, std::int32_t side)
{
    canvas.setBrushColour(clWhite);
    canvas.setPenColour(clBlack);
    canvas.rectangle(0, 0, canvas.width(), canvas.height());

    const std::int64_t v = side;
    const std::int64_t b = geometry::centringOffset(v);
    canvas.rectangle(b, b, b + v + 1, b + v + 1);
}
