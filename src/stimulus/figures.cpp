#include "figures.h"

#include "geometry.h"

void drawTestFigure(Canvas &canvas, const std::function<std::int32_t()> &readTestSide,
                    const std::function<std::int32_t()> &readInducingSide)
{
    canvas.setBrushColour(clWhite);
    canvas.setPenColour(clNone);
    canvas.rectangle(0, 0, canvas.width(), canvas.height());
    canvas.setPenColour(clBlack);

    const std::int64_t t = readTestSide();
    const std::int64_t a = geometry::centringOffset(t);
    const std::int64_t i = readInducingSide();

    canvas.rectangle(a, a, a + t + 1, a + t + 1);                 // test square
    canvas.rectangle(a + 1, a + 1, a - i, a - i);                 // top left
    canvas.rectangle(a + t, a + 1, a + t + 1 + i, a - i);         // top right
    canvas.rectangle(a + t, a + t, a + t + 1 + i, a + t + 1 + i); // bottom right
    canvas.rectangle(a + 1, a + t, a - i, a + t + 1 + i);         // bottom left

    canvas.convertTo24Bit();
}
