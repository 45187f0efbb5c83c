// A stimulus panel: shows its raster at its top-left corner, one raster pixel per device pixel.
//
// The raster is the measurement, so it is never scaled: on a screen with a scale factor above 1
// the figure keeps its size in physical pixels and the rest of the panel stays white. A change
// repaints only the rectangle it touched.
#pragma once

#include "stimulus/canvas.h"

#include <QWidget>

// The logical rectangle that covers every device pixel of `device`, at the given scale factor.
QRect deviceToLogical(const QRect &device, qreal ratio);
// The device pixels of a logical rectangle that a paint was asked for: exact at a whole scale
// factor; else outward and one more, which holds whatever rounding the paint's clip was made with.
QRect logicalToDevice(const QRect &logical, qreal ratio);

class StimulusPanel : public QWidget
{
    Q_OBJECT
public:
    // format: the raster's, QImage::Format_RGB32 (the screen's) or QImage::Format_RGB888.
    StimulusPanel(QSize rasterSize, QImage::Format format, QWidget *parent = nullptr);

    Canvas &canvas() { return m_canvas; }
    const QImage &raster() const { return m_canvas.raster(); }

signals:
    // After each paint of the panel into the window's backing store.
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect toLogical(const QRect &device) const;

    Canvas m_canvas;
};
