#include "calibrationdisplay.h"

#include "common/programfont.h"
#include "common/texts.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

CalibrationDisplay::CalibrationDisplay(int startWidthPx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CalibrationDisplay"));
    setWindowTitle(texts::windowTitle());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setWidth(startWidthPx);
}

void CalibrationDisplay::setWidth(int widthPx)
{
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
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(programFont(20));
    painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     texts::calibrationInstruction());
    // The outline in device pixels, centred: one image pixel to one screen pixel.
    const qreal ratio = devicePixelRatioF();
    const int screenWidth = int(std::round(width() * ratio)), screenHeight = int(std::round(height() * ratio));
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    painter.drawImage(QPoint((screenWidth - m_card.width) / 2, (screenHeight - m_card.height) / 2), m_outline);
}
