#include "canvas.h"

#include "geometry.h"

#include <algorithm>
#include <cstring>

namespace {

QRgb toQRgb(Colour colour)
{
    const std::uint32_t v = colour.value;
    return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

} // namespace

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
    const geometry::Block block = geometry::rectangleBlock(x1, y1, x2, y2);
    if (block.isEmpty())
        return;

    const QRgb brush = toQRgb(m_brush);
    const QRgb pen = m_pen == clNone ? brush : toQRgb(m_pen);

    // The visible part of the block; all of it fits in int once clipped to the raster.
    const int left = static_cast<int>(std::clamp<std::int64_t>(block.left, 0, width()));
    const int right = static_cast<int>(std::clamp<std::int64_t>(block.right, 0, width()));
    const int top = static_cast<int>(std::clamp<std::int64_t>(block.top, 0, height()));
    const int bottom = static_cast<int>(std::clamp<std::int64_t>(block.bottom, 0, height()));
    if (left < right && top < bottom) {
        const bool leftEdgeVisible = block.left == left;
        const bool rightEdgeVisible = block.right == right;
        // One detach for the whole rectangle, then rows through the one pointer.
        uchar *bits = m_raster.bits();
        const qsizetype stride = m_raster.bytesPerLine();
        for (int y = top; y < bottom; ++y) {
            uchar *line = bits + y * stride;
            if (y == block.top || y == block.bottom - 1) {
                fillSpan(line, left, right, pen);
                continue;
            }
            int innerLeft = left;
            int innerRight = right;
            if (leftEdgeVisible) {
                fillSpan(line, left, left + 1, pen);
                innerLeft = left + 1;
            }
            if (rightEdgeVisible && right - 1 >= innerLeft) {
                fillSpan(line, right - 1, right, pen);
                innerRight = right - 1;
            }
            fillSpan(line, innerLeft, innerRight, brush);
        }
        notifyChanged(QRect(left, top, right - left, bottom - top));
    }
}

void Canvas::convertTo24Bit()
{
    if (m_raster.format() != QImage::Format_RGB888)
        m_raster.convertTo(QImage::Format_RGB888);
}

void Canvas::notifyChanged(const QRect &changed)
{
    if (m_changed)
        m_changed(changed);
}
