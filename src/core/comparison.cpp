// The comparison figure as a function of its side: see comparison.h.
#include "comparison.h"

#include "geometry.h"

#include <algorithm>

namespace {

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// The square of a side, as the pixel block the rectangle rule gives it.
struct Square
{
    explicit Square(std::int32_t side)
    {
        const std::int64_t v = side;
        const std::int64_t b = geometry::centringOffset(v);
        block = geometry::rectangleBlock(b, b, b + v + 1, b + v + 1);
    }
    bool onOutline(std::int64_t x, std::int64_t y) const
    {
        if (block.isEmpty() || x < block.left || x >= block.right || y < block.top || y >= block.bottom)
            return false;
        return x == block.left || x == block.right - 1 || y == block.top || y == block.bottom - 1;
    }
    bool inside(std::int64_t x, std::int64_t y) const
    {
        return x > block.left && x < block.right - 1 && y > block.top && y < block.bottom - 1;
    }
    geometry::Block block;
};

bool isBlack(const Square &s, int x, int y, int width, int height)
{
    const bool onFrame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    return s.onOutline(x, y) || (onFrame && !s.inside(x, y));
}

// [lo, hi) clipped to [0, limit).
std::pair<int, int> clip(std::int64_t lo, std::int64_t hi, int limit)
{
    return {int(std::clamp<std::int64_t>(lo, 0, limit)), int(std::clamp<std::int64_t>(hi, 0, limit))};
}

// The rows and columns an outline occupies, clipped to the raster: at most four thin rectangles.
void addOutlineRects(const Square &s, int width, int height, QList<QRect> *rects)
{
    const geometry::Block &b = s.block;
    if (b.isEmpty())
        return;
    const auto [x0, x1] = clip(b.left, b.right, width);
    const auto [y0, y1] = clip(b.top, b.bottom, height);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (std::int64_t y : {b.top, b.bottom - 1})
        if (y >= 0 && y < height)
            rects->append(QRect(x0, int(y), x1 - x0, 1));
    for (std::int64_t x : {b.left, b.right - 1})
        if (x >= 0 && x < width)
            rects->append(QRect(int(x), y0, 1, y1 - y0));
}

} // namespace

void drawComparisonLean(Canvas &canvas, std::int32_t side)
{
    const Square s(side);
    const int width = canvas.width(), height = canvas.height();
    uchar *bits = canvas.bits32();
    const qsizetype stride = canvas.bytesPerLine();
    const geometry::Block &b = s.block;
    const auto [x0, x1] = clip(b.left, b.right, width);
    const auto [inX0, inX1] = clip(b.left + 1, b.right - 1, width); // the inside's columns
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
        const bool squareRows = !b.isEmpty() && y >= b.top && y < b.bottom;
        const bool squareEdgeRow = squareRows && (y == b.top || y == b.bottom - 1);
        const bool insideRow = squareRows && !squareEdgeRow;
        if (y == 0 || y == height - 1) {
            // A frame row: black but where the square's inside covers it.
            std::fill(row, row + width, kBlack);
            if (insideRow && inX0 < inX1)
                std::fill(row + inX0, row + inX1, kWhite);
        } else {
            std::fill(row, row + width, kWhite);
            // The frame's columns, unless the square's inside covers them.
            if (!s.inside(0, y))
                row[0] = kBlack;
            if (!s.inside(width - 1, y))
                row[width - 1] = kBlack;
        }
        if (squareEdgeRow && x0 < x1)
            std::fill(row + x0, row + x1, kBlack);
        else if (insideRow) {
            if (b.left >= 0 && b.left < width)
                row[b.left] = kBlack;
            if (b.right - 1 >= 0 && b.right - 1 < width)
                row[b.right - 1] = kBlack;
        }
    }
    canvas.notifyChanged(QRect(0, 0, width, height));
}

QList<QRect> redrawComparison(Canvas &canvas, std::int32_t from, std::int32_t to)
{
    const int width = canvas.width(), height = canvas.height();
    const Square next(to);
    QList<QRect> candidates;
    addOutlineRects(Square(from), width, height, &candidates);
    addOutlineRects(next, width, height, &candidates);
    // The frame can change where the inside of either square covers it.
    candidates << QRect(0, 0, width, 1) << QRect(0, height - 1, width, 1) << QRect(0, 0, 1, height)
               << QRect(width - 1, 0, 1, height);

    uchar *bits = canvas.bits32();
    const qsizetype stride = canvas.bytesPerLine();
    QList<QRect> changed;
    for (const QRect &area : candidates) {
        QRect touched;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb want = isBlack(next, x, y, width, height) ? kBlack : kWhite;
                if (row[x] != want) {
                    row[x] = want;
                    touched |= QRect(x, y, 1, 1);
                }
            }
        }
        if (!touched.isEmpty())
            changed.append(touched);
    }
    for (const QRect &r : changed)
        canvas.notifyChanged(r);
    return changed;
}
