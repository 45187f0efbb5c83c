/*
 * Draws a cross through a caller's painter, or into a new transparent image by way of the same
 * routine.
 */
#include "closeglyph.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>

void paintCloseGlyph(QPainter *painter, const QRect &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    // The pen scales too: at 32 x 32 the factor is 2, so the strokes are 4 wide and run between 9
    // and 23.
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    painter->setPen(QPen(QColor(48, 48, 48), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    painter->drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    painter->restore();
}

QImage drawnCloseGlyph(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage's pixels are uninitialised until filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCloseGlyph(&painter, QRect(QPoint(0, 0), size));
    return image;
}
