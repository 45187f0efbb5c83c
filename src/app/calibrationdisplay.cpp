/*
 * Shows a card outline whose width the arrow keys change, and keeps the width accepted with Enter.
 * Each change runs through setWidth, which replaces m_card and m_outline together and asks for a
 * repaint; paintEvent only draws what they hold. The card is measured in device pixels, the widget
 * itself in logical ones.
 */
#include "calibrationdisplay.h"

#include "common/programfont.h"
#include "common/texts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

CalibrationDisplay::CalibrationDisplay(int startWidthPx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CalibrationDisplay"));
    setWindowTitle(texts::windowTitle());
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The instruction wraps to the screen's width; its keys stand on a line of their own, which
    // never wraps, so that no key is parted from what it does.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    for (const auto &[name, text, wrap] : {std::tuple{"Instruction", texts::calibrationInstruction(), true},
                                           std::tuple{"Keys", texts::calibrationKeys(), false}}) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(wrap);
        label->setFont(programFont(20));
        label->setPalette(palette);
        layout->addWidget(label);
    }
    layout->addStretch();
    setWidth(startWidthPx);
}

void CalibrationDisplay::setWidth(int widthPx)
{
    // The clamp serves the start width and the key steps alike: Shift+Down at 12 asks for 2 and
    // gets 8.
    m_card = cardForWidth(std::clamp(widthPx, 8, 100000));
    m_outline = drawCard(m_card);
    update();
}

void CalibrationDisplay::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Up:
        setWidth(m_card.width + step);
        break;
    case Qt::Key_Down:
        setWidth(m_card.width - step);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_accepted = m_card.width;
        close();
        break;
    // m_accepted stays empty here, which is how a caller tells leaving from accepting.
    case Qt::Key_Escape:
        close();
        break;
    default:
        break;
    }
}

void CalibrationDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Filled before the transform is set, since rect() is in logical pixels.
    painter.fillRect(rect(), Qt::white);
    // The outline in device pixels, centred: one image pixel to one screen pixel.
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5, 1280 logical pixels are 1920 on the screen, and a card 400 wide starts at
    // (1920 - 400) / 2 = 760.
    const int screenWidth = int(std::round(width() * ratio)), screenHeight = int(std::round(height() * ratio));
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    painter.drawImage(QPoint((screenWidth - m_card.width) / 2, (screenHeight - m_card.height) / 2), m_outline);
}
