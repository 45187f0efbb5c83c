#include "comparison.h"

#include "geometry.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// The square of a side, as the pixel block the rectangle rule gives it.
struct Square
{
    explicit Square(std::int32_t side)
    {
        const std::int64_t v = side;
        const std::int64_t b = geometry::centringOffset(v);
        block = geometry::rectangleBlock(b, b, b + v + 1, b + v + 1);
    }
    geometry::Block block;
};

// [lo, hi) clipped to [0, limit).
std::pair<int, int> clip(std::int64_t lo, std::int64_t hi, int limit)
{
    return {int(std::clamp<std::int64_t>(lo, 0, limit)), int(std::clamp<std::int64_t>(hi, 0, limit))};
}

// The rows and columns an outline occupies, clipped to the panel.
void addOutlineRects(const Square &s, int width, int height, ComparisonRects *rects)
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

// Where a square's inside crosses a frame line (a row when horizontal, else a column), as
// [begin, end) along it; empty when it does not.
std::pair<int, int> insideSpan(const Square &s, bool horizontal, int line, int length)
{
    const geometry::Block &k = s.block;
    const std::int64_t across0 = horizontal ? k.top : k.left, across1 = horizontal ? k.bottom : k.right;
    const std::int64_t along0 = horizontal ? k.left : k.top, along1 = horizontal ? k.right : k.bottom;
    if (k.isEmpty() || line <= across0 || line >= across1 - 1)
        return {0, 0};
    return clip(along0 + 1, along1 - 1, length);
}

struct FrameLine
{
    bool horizontal;
    int line;
};

std::array<FrameLine, 4> frameLines(int width, int height)
{
    return {{{true, 0}, {true, height - 1}, {false, 0}, {false, width - 1}}};
}

QRect lineRect(const FrameLine &f, int from, int to)
{
    return f.horizontal ? QRect(from, f.line, to - from, 1) : QRect(f.line, from, 1, to - from);
}

} // namespace

ComparisonRects comparisonBlack(QSize size, std::int32_t side, PanelFrame frame)
{
    ComparisonRects black;
    const int width = size.width(), height = size.height();
    if (width <= 0 || height <= 0)
        return black;
    const Square s(side);
    addOutlineRects(s, width, height, &black);
    if (frame == PanelFrame::Framed) {
        // Each frame line but where the square's inside covers it.
        for (const FrameLine &f : frameLines(width, height)) {
            const int length = f.horizontal ? width : height;
            const auto [in0, in1] = insideSpan(s, f.horizontal, f.line, length);
            if (in0 >= in1) {
                black.add(lineRect(f, 0, length));
                continue;
            }
            if (in0 > 0)
                black.add(lineRect(f, 0, in0));
            if (in1 < length)
                black.add(lineRect(f, in1, length));
        }
    }
    return black;
}

void drawComparison(Canvas &canvas, std::int32_t side, PanelFrame frame)
{
    canvas.setPenColour(clNone);
    canvas.setBrushColour(clWhite);
    canvas.rectangle(0, 0, canvas.width(), canvas.height());
    canvas.setBrushColour(clBlack);
    for (const QRect &r : comparisonBlack(QSize(canvas.width(), canvas.height()), side, frame))
        canvas.rectangle(r.left(), r.top(), std::int64_t{r.right()} + 1, std::int64_t{r.bottom()} + 1);
    canvas.setPenColour(clBlack);
    canvas.setBrushColour(clWhite);
}

void paintComparison(QPainter &painter, const ComparisonRects &black, QPoint origin, const QRect &device)
{
    // In one call: a step's strip crosses the new outline's corners as well as its edge.
    ComparisonRects pieces;
    for (const QRect &r : black)
        if (const QRect piece = r.translated(origin).intersected(device); !piece.isEmpty())
            pieces.add(piece);
    if (pieces.count == 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(pieces.begin(), pieces.count);
}

QList<QRect> comparisonChanges(QSize size, std::int32_t from, std::int32_t to, PanelFrame frame)
{
    const bool framed = frame == PanelFrame::Framed;
    const int width = size.width(), height = size.height();
    QList<QRect> changed;
    if (from == to || width <= 0 || height <= 0)
        return changed;
    const Square old(from), next(to);

    // Either figure's colour at a pixel (black: true), with its block clipped to just outside the
    // panel so that the tests compare ints and give every pixel the same answer as the 64-bit block.
    struct Figure
    {
        Figure(const Square &s, int width, int height, bool framed)
            : drawn(!s.block.isEmpty()), framed(framed), l(near(s.block.left, width)), r(near(s.block.right, width)),
              t(near(s.block.top, height)), b(near(s.block.bottom, height)), width(width), height(height)
        {}
        static int near(std::int64_t v, int limit) { return int(std::clamp<std::int64_t>(v, -2, limit + 2)); }
        bool blackAt(int x, int y) const
        {
            const bool inSquare = drawn && x >= l && x < r && y >= t && y < b;
            const bool onOutline = inSquare && (x == l || x == r - 1 || y == t || y == b - 1);
            const bool inside = inSquare && !onOutline;
            const bool onFrame = framed && (x == 0 || y == 0 || x == width - 1 || y == height - 1);
            return onOutline || (onFrame && !inside);
        }
        bool drawn;
        bool framed;
        int l, r, t, b, width, height;
    };
    const Figure was(old, width, height, framed), wanted(next, width, height, framed);

    // Each strip is a row, or one or two adjacent columns. Along it both figures' colours are
    // constant between a few breakpoints (either square's edges and the frame), so each stretch
    // between them is compared once, at its start. The changes in a strip are gathered into one
    // rectangle.
    changed.reserve(12);
    auto walk = [&changed, &was, &wanted, width, height](QRect strip) {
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
                const bool before = horizontal ? was.blackAt(a, line) : was.blackAt(line, a);
                const bool after = horizontal ? wanted.blackAt(a, line) : wanted.blackAt(line, a);
                if (before == after)
                    continue;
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
    ComparisonRects strips;
    addOutlineRects(old, width, height, &strips);
    ComparisonRects added;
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
    if (framed) {
        for (const FrameLine &f : frameLines(width, height)) {
            const int length = f.horizontal ? width : height;
            const auto [a0, a1] = insideSpan(old, f.horizontal, f.line, length);
            const auto [b0, b1] = insideSpan(next, f.horizontal, f.line, length);
            if (a0 == b0 && a1 == b1)
                continue;
            const int lo = std::min(a0 < a1 ? a0 : INT_MAX, b0 < b1 ? b0 : INT_MAX);
            const int hi = std::max(a0 < a1 ? a1 : -1, b0 < b1 ? b1 : -1);
            if (lo < hi)
                walk(lineRect(f, lo, hi));
        }
    }
    return changed;
}
