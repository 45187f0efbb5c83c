// The look of a one-line field with buttons inside it, drawn once per look and copied after.
//
// A proxy of the application's style, except that the field's panel and its buttons are copied
// from pixmaps that this same style drew for their current look. A look is everything the
// drawing depends on: size, state, palette, the colour under the field. The field is opaque: its
// panel pixmap holds the window's background under the style's rounded corners, so that copying
// it gives exactly the pixels that drawing the panel over the window gives. A button's pixmap
// starts from the part of the panel under it, as its paint would.
#pragma once

#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <array>
#include <optional>

class FieldLookCache : public QProxyStyle
{
public:
    // For `field` (a QLineEdit) and the buttons that are its children; `firstButton` is one of
    // them, every other child button shares the second slot. The style becomes the field's child.
    FieldLookCache(QWidget *field, const QWidget *firstButton);

    // Off, everything is drawn by the style at every paint; the pixels are the same.
    bool enabled = true;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;

private:
    struct PanelLook
    {
        QSize size;
        int ratio;
        int state;
        int lineWidth;
        int midLineWidth;
        int features;
        qint64 palette;
        int colourGroup;
        int direction;
        QRgb under;
        bool operator==(const PanelLook &) const = default;
    };
    struct ButtonLook
    {
        quint64 panel; // the panel drawing it starts from
        QRect geometry;
        int state;
        int subControls;
        int activeSubControls;
        int features;
        int arrowType;
        int toolButtonStyle;
        qint64 icon;
        QString text;
        qint64 palette;
        int colourGroup;
        int direction;
        bool operator==(const ButtonLook &) const = default;
    };
    struct ButtonPixmap
    {
        std::optional<ButtonLook> look;
        QPixmap pixmap;
    };

    std::optional<int> wholeRatio() const;
    QBrush under() const;
    void paintPanel(const QStyleOptionFrame &option, QPainter *painter, const QPoint &origin) const;
    void drawPanel(const QStyleOptionFrame &option, QPainter *painter) const;
    bool drawButton(const QStyleOptionToolButton &option, QPainter *painter, const QWidget *button) const;

    const QWidget *m_field;
    const QWidget *m_firstButton;
    mutable std::optional<PanelLook> m_panelLook;
    mutable bool m_panelFromPixmap = false; // whether the last paint of the panel copied m_panel
    mutable QPixmap m_panel;
    mutable quint64 m_panelDrawings = 0;
    mutable std::array<ButtonPixmap, 2> m_buttons;
};
