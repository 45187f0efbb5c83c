#include "comparison.h"

#include "geometry.h"

#include <algorithm>
#include <array>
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

// A few thin rectangles: at most four per outline.
struct Strips
{
    std::array<QRect, 8> rects;
    int count = 0;
    void add(const QRect &r) { rects[std::size_t(count++)] = r; }
    QRect *begin() { return rects.data(); }
    QRect *end() { return rects.data() + count; }
};

// The rows and columns an outline occupies, clipped to the raster.
void addOutlineRects(const Square &s, int width, int height, Strips *rects)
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
            rects->add(QRect(x0, int(y), x1 - x0, 1));
    for (std::int64_t x : {b.left, b.right - 1})
        if (x >= 0 && x < width)
            rects->add(QRect(int(x), y0, 1, y1 - y0));
}

} // namespace

void drawComparisonLean(Canvas &canvas, std::int32_t side, PanelFrame frame)
{
    const bool framed = frame == PanelFrame::Framed;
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
        if (framed && (y == 0 || y == height - 1)) {
            // A frame row: black but where the square's inside covers it.
            std::fill(row, row + width, kBlack);
            if (insideRow && inX0 < inX1)
                std::fill(row + inX0, row + inX1, kWhite);
        } else {
            std::fill(row, row + width, kWhite);
            // The frame's columns, unless the square's inside covers them.
            if (framed && !s.inside(0, y))
                row[0] = kBlack;
            if (framed && !s.inside(width - 1, y))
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

QList<QRect> redrawComparison(Canvas &canvas, std::int32_t from, std::int32_t to, PanelFrame frame)
{
    const bool framed = frame == PanelFrame::Framed;
    const int width = canvas.width(), height = canvas.height();
    const Square old(from), next(to);
    uchar *bits = canvas.bits32();
    const qsizetype stride = canvas.bytesPerLine();

    // Either figure's colour at a pixel, with its block clipped to just outside the raster so
    // that the tests compare ints and give every raster pixel the same answer as the 64-bit block.
    struct Figure
    {
        Figure(const Square &s, int width, int height, bool framed)
            : drawn(!s.block.isEmpty()), framed(framed), l(near(s.block.left, width)), r(near(s.block.right, width)),
              t(near(s.block.top, height)), b(near(s.block.bottom, height)), width(width), height(height)
        {}
        static int near(std::int64_t v, int limit) { return int(std::clamp<std::int64_t>(v, -2, limit + 2)); }
        QRgb at(int x, int y) const
        {
            const bool inSquare = drawn && x >= l && x < r && y >= t && y < b;
            const bool onOutline = inSquare && (x == l || x == r - 1 || y == t || y == b - 1);
            const bool inside = inSquare && !onOutline;
            const bool onFrame = framed && (x == 0 || y == 0 || x == width - 1 || y == height - 1);
            return onOutline || (onFrame && !inside) ? kBlack : kWhite;
        }
        bool drawn;
        bool framed;
        int l, r, t, b, width, height;
    };
    const Figure was(old, width, height, framed), wanted(next, width, height, framed);

    // Each strip is a row, or one or two adjacent columns. Along it both figures' colours are
    // constant between a few breakpoints (either square's edges and the frame), so each stretch
    // between them keeps its pixels or is written whole, without reading the raster. The changes
    // in a strip are gathered into one rectangle.
    QList<QRect> changed;
    changed.reserve(12);
    // By value: the raster is written through a pointer the compiler cannot tell apart from
    // captured references, which would reload every bound at every pixel.
    auto walk = [&changed, was, wanted, bits, stride, width, height](QRect strip) {
        const bool horizontal = strip.height() == 1;
        const int from = horizontal ? strip.left() : strip.top();
        const int to = horizontal ? strip.right() + 1 : strip.bottom() + 1;
        const int length = horizontal ? width : height;
        const auto [lo, hi] = horizontal ? std::pair(was.l, was.r) : std::pair(was.t, was.b);
        const auto [lo2, hi2] = horizontal ? std::pair(wanted.l, wanted.r) : std::pair(wanted.t, wanted.b);
        // The breakpoints within the strip, in order, from its start to its end.
        int breaks[16] = {from};
        int count = 1;
        for (int v : {0, 1, length - 1, length, lo, lo + 1, hi - 1, hi, lo2, lo2 + 1, hi2 - 1, hi2})
            if (v > from && v < to)
                breaks[count++] = v;
        breaks[count++] = to;
        for (int k = 2; k + 1 < count; ++k) // a few values: insertion sort
            for (int j = k; j > 1 && breaks[j - 1] > breaks[j]; --j)
                std::swap(breaks[j - 1], breaks[j]);
        int first = INT_MAX, last = -1, firstAcross = INT_MAX, lastAcross = -1;
        for (int across = 0; across < (horizontal ? 1 : strip.width()); ++across) {
            const int line = horizontal ? strip.top() : strip.left() + across;
            for (int k = 0; k + 1 < count; ++k) {
                const int a = breaks[k], e = breaks[k + 1];
                if (a >= e)
                    continue;
                const QRgb before = horizontal ? was.at(a, line) : was.at(line, a);
                const QRgb after = horizontal ? wanted.at(a, line) : wanted.at(line, a);
                if (before == after)
                    continue;
                if (horizontal) {
                    QRgb *row = reinterpret_cast<QRgb *>(bits + line * stride);
                    std::fill(row + a, row + e, after);
                } else {
                    for (int i = a; i < e; ++i)
                        reinterpret_cast<QRgb *>(bits + i * stride)[line] = after;
                }
                first = std::min(first, a);
                last = std::max(last, e - 1);
                firstAcross = std::min(firstAcross, across);
                lastAcross = across;
            }
        }
        if (last >= 0)
            changed.append(
                horizontal ? QRect(first, strip.top(), last - first + 1, 1)
                           : QRect(strip.left() + firstAcross, first, lastAcross - firstAcross + 1, last - first + 1));
    };

    // Where the old outline was and where the new one goes. An edge that stays on the same line
    // (the far side of a step of one keeps its place) is walked once, over both its spans, and
    // two columns side by side (the near side of a step of one moves by a pixel) are walked as
    // one strip.
    Strips strips;
    addOutlineRects(old, width, height, &strips);
    Strips added;
    addOutlineRects(next, width, height, &added);
    for (const QRect &a : added) {
        bool merged = false;
        for (QRect &s : strips) {
            const QRect hull(QPoint(std::min(s.left(), a.left()), std::min(s.top(), a.top())),
                             QPoint(std::max(s.right(), a.right()), std::max(s.bottom(), a.bottom())));
            const bool touching = a.left() <= s.right() + 1 && s.left() <= a.right() + 1 && a.top() <= s.bottom() + 1 &&
                                  s.top() <= a.bottom() + 1;
            const bool sameRow = s.height() == 1 && a.height() == 1 && hull.height() == 1;
            const bool columnsSideBySide = s.height() > 1 && a.height() > 1 && hull.width() <= 2;
            if (touching && (sameRow || columnsSideBySide)) {
                s = hull;
                merged = true;
                break;
            }
        }
        if (!merged)
            strips.add(a);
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
        if (!framed)
            break;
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
