/*
 * Paints a line edit's panel and the buttons inside it by copying cached pixmaps, and leaves
 * everything else to the proxied style. A button's pixmap starts as a cut from the panel's, so the
 * panel has to be painted before its buttons; while the last panel paint did not come from the
 * pixmap, the buttons go to the style as well. Each pixmap is kept with the look it was drawn for
 * and is redrawn when a paint asks for another look. The caches are mutable because a style's
 * drawing methods are const.
 */
#include "fieldlook.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

// The base gets the style's name and makes its own instance: a proxy takes ownership of a style
// object handed to it, which would take the application's style away from it.
FieldLookCache::FieldLookCache(QWidget *field, const QWidget *firstButton)
    : QProxyStyle(QApplication::style()->name()), m_field(field), m_firstButton(firstButton)
{
    setParent(field);
}

void FieldLookCache::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == PE_PanelLineEdit && widget == m_field && frame)
        return drawPanel(*frame, painter);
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
    // A ratio of 2.0 gives 2; 1.25 gives no value, and the callers then draw without pixmaps.
    if (!enabled || ratio < 1 || ratio != std::floor(ratio))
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
    // Puts the brush's origin at the parent's top-left corner, so that a patterned background runs
    // on unbroken under the field. For a field at (30, 20) painted directly, that corner lies at
    // (-30, -20).
    painter->setBrushOrigin(-m_field->pos() - origin);
    painter->fillRect(option.rect, under());
    painter->restore();
    // The base is called by name: through the override, this same element and widget would lead
    // back to drawPanel without end.
    QProxyStyle::drawPrimitive(PE_PanelLineEdit, &option, painter, m_field);
}

void FieldLookCache::drawPanel(const QStyleOptionFrame &option, QPainter *painter) const
{
    const std::optional<int> ratio = wholeRatio();
    const QBrush below = under();
    // Set before the early return because drawButton reads it: on false it must not cut from a
    // pixmap that the screen does not show.
    m_panelFromPixmap = ratio && below.style() == Qt::SolidPattern && below.isOpaque();
    if (!m_panelFromPixmap)
        return paintPanel(option, painter, QPoint());
    const PanelLook look{option.rect.size(),        *ratio,
                         int(option.state),         option.lineWidth,
                         option.midLineWidth,       int(option.features),
                         option.palette.cacheKey(), int(option.palette.currentColorGroup()),
                         int(option.direction),     below.color().rgba()};
    if (m_panelLook != look) {
        // Sized in device pixels: a panel of 120 x 24 at ratio 2 takes 240 x 48. It needs no
        // clearing, since paintPanel first fills the whole rectangle with an opaque colour.
        m_panel = QPixmap(option.rect.size() * *ratio);
        m_panel.setDevicePixelRatio(*ratio);
        QPainter p(&m_panel);
        QStyleOptionFrame atOrigin = option;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        paintPanel(atOrigin, &p, option.rect.topLeft());
        m_panelLook = look;
        // The number is part of every button's look, so a redrawn panel makes both button pixmaps
        // stale.
        ++m_panelDrawings;
    }
    painter->drawPixmap(option.rect.topLeft(), m_panel);
}

bool FieldLookCache::drawButton(const QStyleOptionToolButton &option, QPainter *painter, const QWidget *button) const
{
    const std::optional<int> ratio = wholeRatio();
    // A true m_panelFromPixmap implies that m_panelLook is set, so the order of these tests guards
    // the dereference.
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
        // Geometry is in the field's logical pixels, the copy in device pixels: a 16 x 20 button
        // at (100, 2) with ratio 2 is cut as 32 x 40 at (200, 4).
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
