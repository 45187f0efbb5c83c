#include "canvas.h"

#include "geometry.h"

#include <algorithm>
#include <cstring>

QRgb toQRgb(Colour colour)
{
    const std::uint32_t v = colour.value;
    return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

RectangleParts rectangleParts(QSize size, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                              Colour pen, Colour brush)
{
    RectangleParts out;
    const geometry::Block block = geometry::rectangleBlock(x1, y1, x2, y2);
    if (block.isEmpty())
        return out;
    const Colour border = pen == clNone ? brush : pen;

    // The visible part of the block; all of it fits in int once clipped to the raster.
    const int left = static_cast<int>(std::clamp<std::int64_t>(block.left, 0, size.width()));
    const int right = static_cast<int>(std::clamp<std::int64_t>(block.right, 0, size.width()));
    const int top = static_cast<int>(std::clamp<std::int64_t>(block.top, 0, size.height()));
    const int bottom = static_cast<int>(std::clamp<std::int64_t>(block.bottom, 0, size.height()));
    if (left >= right || top >= bottom)
        return out;

    // The border's rows where they are in the raster, then the rows between them: the border's
    // columns where they are in it, and the inside.
    int middleTop = top, middleBottom = bottom;
    if (block.top == top) {
        out.add(QRect(left, top, right - left, 1), border);
        middleTop = top + 1;
    }
    if (block.bottom == bottom && bottom - 1 >= middleTop) {
        out.add(QRect(left, bottom - 1, right - left, 1), border);
        middleBottom = bottom - 1;
    }
    if (middleTop >= middleBottom)
        return out;
    const int rows = middleBottom - middleTop;
    int innerLeft = left, innerRight = right;
    if (block.left == left) {
        out.add(QRect(left, middleTop, 1, rows), border);
        innerLeft = left + 1;
    }
    if (block.right == right && right - 1 >= innerLeft) {
        out.add(QRect(right - 1, middleTop, 1, rows), border);
        innerRight = right - 1;
    }
    if (innerLeft < innerRight)
        out.add(QRect(innerLeft, middleTop, innerRight - innerLeft, rows), brush);
    return out;
}

Canvas::Canvas(QSize size, QImage::Format format)
    : m_raster(size, format == QImage::Format_RGB888 ? format : QImage::Format_RGB32)
{
    m_raster.fill(Qt::white);
}

void Canvas::fillSpan(uchar *line, int x0, int x1, QRgb colour)
{
    if (x0 >= x1)
        return;
    // The raster is RGB32 until its first conversion (if it did not start in RGB888) and RGB888
    // from then on.
    if (m_raster.format() == QImage::Format_RGB888) {
        // Grey levels (black and white among them) have three equal bytes.
        if (qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour)) {
            std::memset(line + 3 * qsizetype{x0}, qRed(colour), 3 * size_t(x1 - x0));
            return;
        }
        for (int x = x0; x < x1; ++x) {
            line[3 * x] = static_cast<uchar>(qRed(colour));
            line[3 * x + 1] = static_cast<uchar>(qGreen(colour));
            line[3 * x + 2] = static_cast<uchar>(qBlue(colour));
        }
        return;
    }
    Q_ASSERT(m_raster.format() == QImage::Format_RGB32);
    std::fill(reinterpret_cast<QRgb *>(line) + x0, reinterpret_cast<QRgb *>(line) + x1, colour | 0xFF000000u);
}

void Canvas::rectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    const RectangleParts parts = rectangleParts(m_raster.size(), x1, y1, x2, y2, m_pen, m_brush);
    if (parts.count == 0)
        return;
    // One detach for the whole rectangle, then rows through the one pointer.
    uchar *bits = m_raster.bits();
    const qsizetype stride = m_raster.bytesPerLine();
    for (const RectanglePart &part : parts) {
        const QRgb colour = toQRgb(part.colour);
        for (int y = part.rect.top(); y <= part.rect.bottom(); ++y)
            fillSpan(bits + y * stride, part.rect.left(), part.rect.right() + 1, colour);
    }
}

void Canvas::convertTo24Bit()
{
    if (m_raster.format() != QImage::Format_RGB888)
        m_raster.convertTo(QImage::Format_RGB888);
}
