// Both figures for any 32-bit sides: the raster stays 400 x 400 and two-coloured, both figures are
// symmetric about the diagonal, and every pixel equals a slow reference that paints the rectangle
// rule pixel by pixel, written from the rule's wording. The comparison also as the displays show
// it, framed and not: white and its black rectangles, drawn whole and repainted from the figure of
// another side only where a change of side says; and the test figure as the displays paint it.
#include "referencefigure.h"
#include "stimulus/canvas.h"
#include "stimulus/comparison.h"
#include "stimulus/figures.h"

#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Rect
{
    std::int64_t x1, y1, x2, y2;
};

std::int64_t offsetFor(std::int64_t side)
{
    // 200 - round((s + 1) / 2), halves to even; exact in double for 32-bit sides.
    return 200 - std::int64_t(std::nearbyint(double(side + 1) / 2.0));
}

// The colour (true: black) a pixel ends with after the rectangles are painted in order, each
// with a black border and a white inside; `framed`: the first one's border is black too.
bool referencePixel(const Rect *rects, int count, std::int64_t x, std::int64_t y, bool firstBorderBlack)
{
    bool black = false;
    for (int k = 0; k < count; ++k) {
        const Rect &r = rects[k];
        const std::int64_t l = std::min(r.x1, r.x2), rr = std::max(r.x1, r.x2);
        const std::int64_t t = std::min(r.y1, r.y2), b = std::max(r.y1, r.y2);
        if (x < l || x >= rr || y < t || y >= b)
            continue;
        const bool border = x == l || x == rr - 1 || y == t || y == b - 1;
        black = border && (k > 0 || firstBorderBlack);
    }
    return black;
}

// `symmetric`: the figure must be the same mirrored about its diagonal; `centre2`: twice the
// point the figure must also be point-symmetric about (0: no such check).
void check(const QImage &drawn, const Rect *rects, int count, bool framed, bool symmetric, std::int64_t centre2)
{
    if (drawn.width() != 400 || drawn.height() != 400)
        std::abort();
    const QImage raster = drawn.convertToFormat(QImage::Format_RGB32);
    auto at = [&raster](int x, int y) { return reinterpret_cast<const QRgb *>(raster.constScanLine(y))[x] & 0xFFFFFF; };
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const QRgb p = at(x, y);
            if (p != 0 && p != 0xFFFFFF)
                std::abort(); // only black and white
            if (symmetric && p != at(y, x))
                std::abort();
            if ((p == 0) != referencePixel(rects, count, x, y, framed))
                std::abort();
            // Inside the frame, the square's pixels mirror through its centre.
            const std::int64_t mx = centre2 - x, my = centre2 - y;
            if (centre2 != 0 && x > 0 && x < 399 && y > 0 && y < 399 && mx > 0 && mx < 399 && my > 0 && my < 399 &&
                p != at(int(mx), int(my)))
                std::abort();
        }
}

// Repaints `part` of a 32-bit image as the displays do: white, then the black rectangles that fall
// in it. Every rectangle must lie in the image.
void repaint(QImage *shown, const QRect &part, const ComparisonRects &black)
{
    if (!shown->rect().contains(part))
        std::abort();
    for (const QRect &r : black)
        if (!shown->rect().contains(r))
            std::abort();
    QPainter painter(shown);
    painter.fillRect(part, Qt::white);
    paintComparison(painter, black, QPoint(0, 0), part);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 12)
        return 0;
    std::int32_t t, i, v;
    std::memcpy(&t, data, 4);
    std::memcpy(&i, data + 4, 4);
    std::memcpy(&v, data + 8, 4);

    Canvas test(QSize(400, 400));
    drawTestFigure(
        test, [t] { return t; }, [i] { return i; });
    if (test.raster().format() != QImage::Format_RGB888)
        std::abort();
    const std::int64_t a = offsetFor(t), tt = t, ii = i;
    const Rect figure[] = {{0, 0, 400, 400},
                           {a, a, a + tt + 1, a + tt + 1},
                           {a + 1, a + 1, a - ii, a - ii},
                           {a + tt, a + 1, a + tt + 1 + ii, a - ii},
                           {a + tt, a + tt, a + tt + 1 + ii, a + tt + 1 + ii},
                           {a + 1, a + tt, a - ii, a + tt + 1 + ii}};
    // Mirrored about the diagonal the squares swap places; where they do not overlap (sides not
    // negative) that leaves the figure as it was.
    check(test.raster(), figure, 6, false, t >= 0 && i >= 0, 0);
    QImage painted(QSize(400, 400), QImage::Format_RGB32); // as the displays paint it
    painted.fill(Qt::white);
    {
        QPainter painter(&painted);
        paintTestFigure(painter, QSize(400, 400), t, i, QPoint(0, 0), painted.rect());
    }
    check(painted, figure, 6, false, t >= 0 && i >= 0, 0);

    Canvas comparison(QSize(400, 400));
    drawReferenceComparison(comparison, v);
    const std::int64_t b = offsetFor(v), vv = v;
    const Rect square[] = {{0, 0, 400, 400}, {b, b, b + vv + 1, b + vv + 1}};
    check(comparison.raster(), square, 2, true, true, 2 * b + vv);

    const QSize panel(400, 400);
    for (PanelFrame frame : {PanelFrame::Framed, PanelFrame::Frameless}) {
        const bool framed = frame == PanelFrame::Framed;
        const ComparisonRects black = comparisonBlack(panel, v, frame);
        QImage shown(panel, QImage::Format_RGB32);
        repaint(&shown, shown.rect(), black);
        check(shown, square, 2, framed, true, 2 * b + vv);

        Canvas before(panel); // the figure for t, drawn by the reference
        drawReferenceComparison(before, t, frame);
        QImage changed = before.raster();
        for (const QRect &part : comparisonChanges(panel, t, v, frame))
            repaint(&changed, part, black);
        check(changed, square, 2, framed, true, 2 * b + vv);
    }
    return 0;
}
