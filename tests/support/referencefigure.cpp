#include "referencefigure.h"

#include "stimulus/geometry.h"

void drawReferenceComparison(Canvas &canvas, std::int32_t side, PanelFrame frame)
{
    canvas.setBrushColour(clWhite);
    // Without a frame the panel is cleared as the test panel is: an outline that leaves no mark.
    canvas.setPenColour(frame == PanelFrame::Framed ? clBlack : clNone);
    canvas.rectangle(0, 0, canvas.width(), canvas.height());
    canvas.setPenColour(clBlack);

    const std::int64_t v = side;
    const std::int64_t b = geometry::centringOffset(v);
    canvas.rectangle(b, b, b + v + 1, b + v + 1);
}
