// The stimulus panels: each shows its figure at its top-left corner, one figure pixel per device
// pixel.
//
// The figure is the measurement, so it is never scaled: on a screen with a scale factor above 1
// it keeps its size in physical pixels and the rest of the panel stays white. A change repaints
// only the rectangles it touched.
#pragma once

#include "stimulus/comparison.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// The logical rectangle that covers every device pixel of `device`, at the given scale factor.
QRect deviceToLogical(const QRect &device, qreal ratio);
// The device pixels of a logical rectangle that a paint was asked for: exact at a whole scale
// factor; else outward and one more, which holds whatever rounding the paint's clip was made with.
QRect logicalToDevice(const QRect &logical, qreal ratio);

class QPainter;

class StimulusPanel : public QWidget
{
    Q_OBJECT
public:
    // The figure as the panel shows it, device pixel for device pixel from its top-left corner.
    virtual QImage figure() const = 0;

signals:
    // After each paint of the panel into the window's backing store.
    void painted();

protected:
    explicit StimulusPanel(QWidget *parent);
    void paintEvent(QPaintEvent *event) final;
    // Paints one exposed part, given in device pixels: the painter draws in device pixels and is
    // clipped to the part.
    virtual void paintPart(QPainter &painter, const QRect &device) = 0;
    QRect toLogical(const QRect &device) const;
};

// The test figure, painted from its two sides: no raster is kept. The raster that is saved is
// drawn from the same sides when it is asked for, and holds the same pixels.
class TestPanel final : public StimulusPanel
{
    Q_OBJECT
public:
    // size: the figure's, in device pixels.
    explicit TestPanel(QSize size, QWidget *parent = nullptr);

    // Clears the panel, then reads both sides and shows their figure: a reader that throws leaves
    // the panel white. Returns the sides read.
    std::pair<std::int32_t, std::int32_t> showFigure(const std::function<std::int32_t()> &readTestSide,
                                                     const std::function<std::int32_t()> &readInducingSide);
    // In 24 bits, as it is saved.
    QImage figure() const override;

protected:
    void paintPart(QPainter &painter, const QRect &device) override;

private:
    QSize m_size;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_sides; // none: all white
};

// The framed comparison square, painted from its side: no raster is kept, and a change of side
// repaints the strips where the two figures differ.
class ComparisonPanel final : public StimulusPanel
{
    Q_OBJECT
public:
    // size: the figure's, in device pixels.
    explicit ComparisonPanel(QSize size, QWidget *parent = nullptr);

    // Painted later, with the rest of the window, or now: the changed strips painted and on the
    // screen before this returns.
    enum class Paint { Later, Now };
    void showSide(std::int32_t side, Paint when = Paint::Later);
    QImage figure() const override;

protected:
    void paintPart(QPainter &painter, const QRect &device) override;

private:
    QSize m_size;
    std::optional<std::int32_t> m_side; // none: nothing shown yet, all white
    ComparisonRects m_black;
};
