#include "stimuluspanel.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

StimulusPanel::StimulusPanel(QSize rasterSize, QImage::Format format, QWidget *parent)
    : QWidget(parent), m_canvas(rasterSize, format)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.setChangedHandler([this](const QRect &changed) { update(toLogical(changed)); });
}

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

QRect StimulusPanel::toLogical(const QRect &device) const
{
    return deviceToLogical(device, devicePixelRatioF());
}

void StimulusPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // A 24-bit raster is converted on the way, only as much of it as is exposed: the test panel
    // is painted again only when its figure changes or the window is uncovered.
    const QImage &image = m_canvas.raster();
    const QRect exposed = event->rect();

    // Where the raster does not reach (only at a scale factor above 1) the panel stays white.
    const QRect covered(0, 0, int(std::floor(image.width() / ratio)), int(std::floor(image.height() / ratio)));
    if (!covered.contains(exposed)) {
        for (const QRect &r : QRegion(exposed).subtracted(QRegion(covered)))
            painter.fillRect(r, Qt::white);
    }
    // Drawing in device pixels: undo the painter's scale so that the image is blitted 1:1, and
    // only the parts that were exposed. A step exposes a few thin stretches around the square:
    // each is blitted with itself alone as the clip, since through a clip of several rectangles
    // even a thin stretch costs about as much as the whole square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    for (const QRect &part : event->region()) {
        const QRect device = logicalToDevice(part, ratio);
        painter.setClipRect(device, Qt::ReplaceClip);
        const QRect source = device.intersected(image.rect());
        if (!source.isEmpty())
            painter.drawImage(source.topLeft(), image, source);
    }
    emit painted();
}
