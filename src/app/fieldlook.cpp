#include "fieldlook.h"

#include "common/rounding.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <array>

void paintFusionArrow(QPainter *painter, Qt::ArrowType type, const QStyleOption &option)
{
    const QRect &rect = option.rect;
    if (rect.width() <= 1 || rect.height() <= 1)
        return;
    const qreal dpi = QCoreApplication::testAttribute(Qt::AA_Use96Dpi) ? 96 : option.fontMetrics.fontDpi();
    const int arrowWidth = int(14 * dpi / 96);
    const int arrowHeight = int(8 * dpi / 96);
    if (arrowWidth <= 0)
        return;
    const int size = std::min({arrowWidth, arrowHeight, rect.width(), rect.height()});
    QRectF arrow(0, 0, size, arrowHeight * size / arrowWidth);
    if (type == Qt::LeftArrow || type == Qt::RightArrow)
        arrow = arrow.transposed();
    arrow.moveTo((rect.width() - arrow.width()) / 2.0, (rect.height() - arrow.height()) / 2.0);
    const qreal midX = arrow.center().x();
    const qreal midY = arrow.center().y();
    std::array<QPointF, 3> triangle;
    switch (type) {
    case Qt::DownArrow:
        triangle = {arrow.topLeft(), arrow.topRight(), QPointF(midX, arrow.bottom())};
        break;
    case Qt::RightArrow:
        triangle = {arrow.topLeft(), arrow.bottomLeft(), QPointF(arrow.right(), midY)};
        break;
    case Qt::LeftArrow:
        triangle = {arrow.topRight(), arrow.bottomRight(), QPointF(arrow.left(), midY)};
        break;
    default:
        triangle = {arrow.bottomLeft(), arrow.bottomRight(), QPointF(midX, arrow.top())};
        break;
    }
    QColor colour = option.palette.windowText().color();
    colour.setAlpha(160);
    // At the pixel ratio Fusion draws it at: Qt 6.4's the application's, Qt 6.8's the painted
    // device's (Debian 12's and 13's; the releases between them are not checked).
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const qreal ratio = painter->device()->devicePixelRatio();
#else
    const qreal ratio = qApp->devicePixelRatio();
#endif
    QPixmap pixmap(rect.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter onPixmap(&pixmap);
    onPixmap.setPen(Qt::NoPen);
    onPixmap.setBrush(colour);
    onPixmap.setRenderHint(QPainter::Antialiasing);
    onPixmap.drawPolygon(triangle.data(), int(triangle.size()));
    onPixmap.end();
    painter->drawPixmap(rect, pixmap);
}

FieldLookCache::FieldLookCache(QWidget *field, const QWidget *firstButton)
    : QProxyStyle(QApplication::style()->name()), m_field(field), m_firstButton(firstButton),
      m_fusion(baseStyle()->name().compare(u"fusion", Qt::CaseInsensitive) == 0)
{
    setParent(field);
}

void FieldLookCache::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == PE_PanelLineEdit && widget == m_field && frame)
        return drawPanel(*frame, painter);
    if ((element == PE_IndicatorArrowUp || element == PE_IndicatorArrowDown) && enabled && m_fusion && widget &&
        widget->parentWidget() == m_field)
        return paintFusionArrow(painter, element == PE_IndicatorArrowUp ? Qt::UpArrow : Qt::DownArrow, *option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FieldLookCache::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                        const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (control == CC_ToolButton && button && widget && widget->parentWidget() == m_field &&
        drawButton(*button, painter, widget))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// The pixmaps are exact where one logical pixel is a whole number of device pixels.
std::optional<int> FieldLookCache::wholeRatio() const
{
    const qreal ratio = m_field->devicePixelRatioF();
    if (!enabled || ratio < 1 || ratio != roundDown(ratio))
        return std::nullopt;
    return int(ratio);
}

// What the window paints under the field; only an opaque plain colour is kept in a pixmap.
// (The field is opaque, so the window must paint an opaque background; the experiment window does.)
QBrush FieldLookCache::under() const
{
    const QWidget *parent = m_field->parentWidget();
    return parent ? parent->palette().brush(parent->backgroundRole()) : m_field->palette().window();
}

void FieldLookCache::paintPanel(const QStyleOptionFrame &option, QPainter *painter, const QPoint &origin) const
{
    painter->save();
    painter->setBrushOrigin(-m_field->pos() - origin);
    painter->fillRect(option.rect, under());
    painter->restore();
    QProxyStyle::drawPrimitive(PE_PanelLineEdit, &option, painter, m_field);
}

void FieldLookCache::drawPanel(const QStyleOptionFrame &option, QPainter *painter) const
{
    const std::optional<int> ratio = wholeRatio();
    const QBrush below = under();
    m_panelFromPixmap = ratio && below.style() == Qt::SolidPattern && below.isOpaque();
    if (!m_panelFromPixmap)
        return paintPanel(option, painter, QPoint());
    const PanelLook look{option.rect.size(),        *ratio,
                         int(option.state),         option.lineWidth,
                         option.midLineWidth,       int(option.features),
                         option.palette.cacheKey(), int(option.palette.currentColorGroup()),
                         int(option.direction),     below.color().rgba()};
    if (m_panelLook != look) {
        m_panel = QPixmap(option.rect.size() * *ratio);
        m_panel.setDevicePixelRatio(*ratio);
        QPainter p(&m_panel);
        QStyleOptionFrame atOrigin = option;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        paintPanel(atOrigin, &p, option.rect.topLeft());
        m_panelLook = look;
        ++m_panelDrawings;
    }
    painter->drawPixmap(option.rect.topLeft(), m_panel);
}

bool FieldLookCache::drawButton(const QStyleOptionToolButton &option, QPainter *painter, const QWidget *button) const
{
    const std::optional<int> ratio = wholeRatio();
    if (!ratio || !m_panelFromPixmap || m_panelLook->ratio != *ratio)
        return false;
    const QRect geometry = button->geometry();
    if (!QRect(QPoint(0, 0), m_panelLook->size).contains(geometry))
        return false;
    const ButtonLook look{m_panelDrawings,
                          geometry,
                          int(option.state),
                          int(option.subControls),
                          int(option.activeSubControls),
                          int(option.features),
                          int(option.arrowType),
                          int(option.toolButtonStyle),
                          option.icon.cacheKey(),
                          option.text,
                          option.palette.cacheKey(),
                          int(option.palette.currentColorGroup()),
                          int(option.direction)};
    ButtonPixmap &slot = m_buttons[button == m_firstButton ? 0 : 1];
    if (slot.look != look) {
        slot.pixmap = m_panel.copy(QRect(geometry.topLeft() * *ratio, geometry.size() * *ratio));
        slot.pixmap.setDevicePixelRatio(*ratio);
        QPainter p(&slot.pixmap);
        QStyleOptionToolButton atOrigin = option;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        QProxyStyle::drawComplexControl(CC_ToolButton, &atOrigin, &p, button);
        slot.look = look;
    }
    painter->drawPixmap(option.rect.topLeft(), slot.pixmap);
    return true;
}
