// The comparison figure as a function of its side: see comparison.h.
#include "comparison.h"

#include "geometry.h"

#include <algorithm>
#include <climits>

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
    bool inside(std::int64_t x, std::int64_t y) const
    {
        return x > block.left && x < block.right - 1 && y > block.top && y < block.bottom - 1;
    }
    geometry::Block block;
};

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
    const Square old(from), next(to);
    uchar *bits = canvas.bits32();
    const qsizetype stride = canvas.bytesPerLine();

    // The new figure's colour at a pixel, with the new block clipped to just outside the raster so
    // that the tests compare ints and give every raster pixel the same answer as the 64-bit block.
    auto near = [](std::int64_t v, int limit) { return int(std::clamp<std::int64_t>(v, -2, limit + 2)); };
    const bool drawn = !next.block.isEmpty();
    const int l = near(next.block.left, width), r = near(next.block.right, width);
    const int t = near(next.block.top, height), b = near(next.block.bottom, height);
    // By value: the raster is written through a pointer the compiler cannot tell apart from
    // captured references, which would reload every bound at every pixel.
    auto wanted = [=](int x, int y) {
        const bool inSquare = drawn && x >= l && x < r && y >= t && y < b;
        const bool onOutline = inSquare && (x == l || x == r - 1 || y == t || y == b - 1);
        const bool inside = inSquare && !onOutline;
        const bool onFrame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        return onOutline || (onFrame && !inside) ? kBlack : kWhite;
    };

    // Each strip is a line of pixels along which the wanted colour is constant between a few
    // breakpoints (the new square's edges and the frame): each stretch between them is one tight
    // loop, and the changes along the strip are gathered into one rectangle.
    QList<QRect> changed;
    auto walk = [&changed, wanted, bits, stride, l, r, t, b, width, height](QRect strip) {
        // A horizontal strip is one row; a vertical one may be one or more columns.
        for (int across = 0; across < (strip.height() == 1 ? 1 : strip.width()); ++across) {
            const bool horizontal = strip.height() == 1;
            const int line = horizontal ? strip.top() : strip.left() + across;
            const int from = horizontal ? strip.left() : strip.top();
            const int to = horizontal ? strip.right() + 1 : strip.bottom() + 1;
            const int length = horizontal ? width : height;
            const int lo = horizontal ? l : t, hi = horizontal ? r : b;
            int breaks[] = {from, to, lo, lo + 1, hi - 1, hi, 0, 1, length - 1, length};
            std::sort(std::begin(breaks), std::end(breaks));
            const qsizetype step = horizontal ? qsizetype(sizeof(QRgb)) : stride;
            uchar *start = horizontal ? bits + line * stride : bits + line * qsizetype(sizeof(QRgb));
            int first = INT_MAX, last = -1;
            for (std::size_t k = 0; k + 1 < std::size(breaks); ++k) {
                const int a = std::max(breaks[k], from), e = std::min(breaks[k + 1], to);
                if (a >= e)
                    continue;
                const QRgb want = horizontal ? wanted(a, line) : wanted(line, a);
                uchar *p = start + a * step;
                for (int i = a; i < e; ++i, p += step) {
                    QRgb &pixel = *reinterpret_cast<QRgb *>(p);
                    if (pixel != want) {
                        pixel = want;
                        first = std::min(first, i);
                        last = i;
                    }
                }
            }
            if (last >= 0)
                changed.append(horizontal ? QRect(first, line, last - first + 1, 1)
                                          : QRect(line, first, 1, last - first + 1));
        }
    };

    // Where the old outline was and where the new one goes. An edge that stays on the same line
    // (the far side of a step of one keeps its place) is walked once, over both its spans.
    QList<QRect> strips;
    addOutlineRects(old, width, height, &strips);
    QList<QRect> added;
    addOutlineRects(next, width, height, &added);
    for (const QRect &a : added) {
        bool merged = false;
        for (QRect &s : strips) {
            const QRect hull = s | a;
            const bool sameLine =
                (s.height() == 1 && a.height() == 1 && hull.height() == 1) ||
                (s.width() == 1 && a.width() == 1 && hull.width() == 1 && s.height() > 1 && a.height() > 1);
            if (sameLine && s.adjusted(-1, -1, 1, 1).intersects(a)) {
                s = hull;
                merged = true;
                break;
            }
        }
        if (!merged)
            strips.append(a);
    }
    for (const QRect &s : strips)
        walk(s);

    // A frame pixel off both outlines changes only where one square's inside covers it and the
    // other's does not: per frame line, the difference of two spans, walked as their hull.
    auto insideSpan = [](const Square &s, bool horizontal, int line, int length) -> std::pair<int, int> {
        const geometry::Block &k = s.block;
        const std::int64_t across0 = horizontal ? k.top : k.left, across1 = horizontal ? k.bottom : k.right;
        const std::int64_t along0 = horizontal ? k.left : k.top, along1 = horizontal ? k.right : k.bottom;
        if (k.isEmpty() || line <= across0 || line >= across1 - 1)
            return {0, 0};
        return clip(along0 + 1, along1 - 1, length);
    };
    const struct
    {
        bool horizontal;
        int line;
    } frameLines[] = {{true, 0}, {true, height - 1}, {false, 0}, {false, width - 1}};
    for (const auto &f : frameLines) {
        const int length = f.horizontal ? width : height;
        const auto [a0, a1] = insideSpan(old, f.horizontal, f.line, length);
        const auto [b0, b1] = insideSpan(next, f.horizontal, f.line, length);
        if (a0 == b0 && a1 == b1)
            continue;
        const int lo = std::min(a0 < a1 ? a0 : INT_MAX, b0 < b1 ? b0 : INT_MAX);
        const int hi = std::max(a0 < a1 ? a1 : -1, b0 < b1 ? b1 : -1);
        if (lo < hi)
            walk(f.horizontal ? QRect(lo, f.line, hi - lo, 1) : QRect(f.line, lo, 1, hi - lo));
    }

    for (const QRect &c : changed)
        canvas.notifyChanged(c);
    return changed;
}
