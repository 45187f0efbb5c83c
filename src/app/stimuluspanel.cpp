// Unscaled display of a panel raster: see stimuluspanel.h.
#include "stimuluspanel.h"

#include <QPainter>

StimulusPanel::StimulusPanel(QSize rasterSize, QWidget *parent) : QWidget(parent), m_canvas(rasterSize)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.setChangedHandler([this] { update(); });
}

void StimulusPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Drawing in device pixels: undo the painter's scale so that the image is blitted 1:1.
    const qreal ratio = devicePixelRatioF();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    painter.drawImage(QPoint(0, 0), m_canvas.raster());
}
