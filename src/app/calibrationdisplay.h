// The calibration display: full screen, white, an ID-1 card's outline in the middle, sized by the
// current estimate of the screen's pixels per millimetre. The experimenter holds a card against
// the screen and changes the outline's width with ↑/↓ (one device pixel; with Shift ten) until it
// matches the card's edges. Enter accepts, Esc leaves without a result.
#pragma once

#include "stimulus/card.h"

#include <QImage>
#include <QWidget>

#include <optional>

class CalibrationDisplay : public QWidget
{
    Q_OBJECT
public:
    explicit CalibrationDisplay(int startWidthPx, QWidget *parent = nullptr);

    const CardOutline &card() const { return m_card; }
    // Set once Enter was pressed: the outline's width in device pixels.
    std::optional<int> acceptedWidth() const { return m_accepted; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setWidth(int widthPx);

    CardOutline m_card;
    QImage m_outline;
    std::optional<int> m_accepted;
};
