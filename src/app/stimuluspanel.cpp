#include "stimuluspanel.h"

#include "stimulus/canvas.h"
#include "stimulus/figures.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

QRect deviceToLogical(const QRect &device, qreal ratio)
{
    // Outward, so that every device pixel of the change is repainted.
    const int left = int(std::floor(device.left() / ratio));
    const int top = int(std::floor(device.top() / ratio));
    const int right = int(std::ceil((device.right() + 1) / ratio));
    const int bottom = int(std::ceil((device.bottom() + 1) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

QRect logicalToDevice(const QRect &logical, qreal ratio)
{
    if (ratio == std::floor(ratio))
        return QRect(logical.topLeft() * int(ratio), logical.size() * int(ratio));
    return QRect(int(std::floor(logical.left() * ratio)), int(std::floor(logical.top() * ratio)),
                 int(std::ceil(logical.width() * ratio)) + 1, int(std::ceil(logical.height() * ratio)) + 1);
}

StimulusPanel::StimulusPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect StimulusPanel::toLogical(const QRect &device) const
{
    return deviceToLogical(device, devicePixelRatioF());
}

void StimulusPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // Drawing in device pixels: undo the painter's scale so that the figure is drawn 1:1, and
    // only the parts that were exposed. A step exposes a few thin stretches around the square:
    // each is painted with itself alone as the clip, since through a clip of several rectangles
    // even a thin stretch costs about as much as the whole square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    for (const QRect &part : event->region()) {
        const QRect device = logicalToDevice(part, ratio);
        painter.setClipRect(device, Qt::ReplaceClip);
        paintPart(painter, device);
    }
    emit painted();
}

TestPanel::TestPanel(QSize size, QWidget *parent) : StimulusPanel(parent), m_size(size) {}

std::pair<std::int32_t, std::int32_t> TestPanel::showFigure(const std::function<std::int32_t()> &readTestSide,
                                                            const std::function<std::int32_t()> &readInducingSide)
{
    m_sides.reset();
    update();
    const std::int32_t testSide = readTestSide();
    const std::int32_t inducingSide = readInducingSide();
    m_sides.emplace(testSide, inducingSide);
    return *m_sides;
}

QImage TestPanel::figure() const
{
    Canvas canvas(m_size, QImage::Format_RGB888);
    if (m_sides) {
        const std::pair<std::int32_t, std::int32_t> sides = *m_sides;
        drawTestFigure(
            canvas, [sides] { return sides.first; }, [sides] { return sides.second; });
    }
    return canvas.raster();
}

void TestPanel::paintPart(QPainter &painter, const QRect &device)
{
    painter.fillRect(device, Qt::white);
    if (m_sides)
        paintTestFigure(painter, m_size, m_sides->first, m_sides->second, QPoint(0, 0), device);
}

ComparisonPanel::ComparisonPanel(QSize size, QWidget *parent) : StimulusPanel(parent), m_size(size) {}

void ComparisonPanel::showSide(std::int32_t side, Paint when)
{
    // A step shows its side before the field takes the new text, which then asks for it again.
    if (m_side == side)
        return;
    QRegion changed;
    if (m_side) {
        for (const QRect &strip : comparisonChanges(m_size, *m_side, side))
            changed += toLogical(strip);
    } else {
        changed = rect();
    }
    m_side = side;
    m_black = comparisonBlack(m_size, side);
    if (when == Paint::Now)
        repaint(changed);
    else
        update(changed);
}

QImage ComparisonPanel::figure() const
{
    Canvas canvas(m_size);
    if (m_side)
        drawComparison(canvas, *m_side);
    return canvas.raster();
}

void ComparisonPanel::paintPart(QPainter &painter, const QRect &device)
{
    painter.fillRect(device, Qt::white);
    paintComparison(painter, m_black, QPoint(0, 0), device);
}
