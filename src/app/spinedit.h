// The adjustment field: a one-line edit with a pair of small up and down buttons at its right edge.
//
// Its value is the integer of its text, 0 when the text is not an integer. Unlike QSpinBox it
// never clamps, never rewrites its text on its own and does not filter pasted text: the text is
// what the observer made it, and every change of it is reported.
#pragma once

#include "heldkeytimer.h"
#include "session/keyrepeat.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStyle>

#include <cstdint>
#include <optional>

class Clock;
class FieldLookCache;
class QStyleOptionToolButton;
class QTimer;

// One of the field's small buttons: the style draws it as it draws a tool button showing an arrow,
// from the same option and in the same states, hover included. It has none of the tool button's
// menus, tool bar and action handling, which the field never uses, so that none of that code is
// loaded with the window.
class SpinButton : public QAbstractButton
{
public:
    SpinButton(Qt::ArrowType arrow, QWidget *parent);

    // The option a tool button with this arrow, no text, no icon and no menu gives the style.
    void initStyleOption(QStyleOptionToolButton *option) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::ArrowType m_arrow;
    QStyle::SubControl m_hoverControl = QStyle::SC_None; // the part under the mouse
    QRect m_hoverRect;
};

class SpinEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    std::int32_t value() const;
    // Writes the value's decimal text; no change is reported when the text stays the same.
    void setValue(std::int32_t value);
    // One step up or down, held at the 32-bit limits.
    void stepBy(int steps);

    SpinButton *upButton() const { return m_up; }
    SpinButton *downButton() const { return m_down; }

    // Every text change repaints the whole field, spin buttons included. Their frame and
    // background do not change with the text, so they are drawn by the style once per look
    // (size, state, palette) into pixmaps and copied from there (fieldlook.h); the text is drawn
    // as usual. Off, everything is drawn by the style at every paint; the pixels are the same.
    void setLookCached(bool cached);

    // Held arrow keys repeat by the program's own timer, read against the clock, and the
    // desktop's auto-repeated key events are ignored (HeldKey has the rule). Without this the
    // desktop's repeat holds.
    static constexpr int kReleaseGraceMs = HeldKey::kReleaseGraceMs;
    void setKeyRepeat(KeyRepeat repeat, const Clock *clock);
    // Steps the held key due by now; the repeat timer calls it, tests may too.
    void catchUpHeldKey();

signals:
    // Every change of the text, however it was made.
    void changed();
    // A step by key or spin button is about to set the value to `value`: before the field lays
    // out its new text and marks itself for repainting, so that what follows the value can be put
    // on the screen first. changed() and stepped() follow.
    void stepping(std::int32_t value);
    // A step by key or spin button that changed the value: +1 up, -1 down. Comes after changed().
    void stepped(int direction);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SpinButton *makeButton(Qt::ArrowType arrow, int step);
    void onButtonPressed();
    bool acceptsTypedText(const QString &text) const;
    bool overButtons(QPointF pos) const;
    void stopHeldKey();

    SpinButton *m_up;
    SpinButton *m_down;
    FieldLookCache *m_look; // the field's style, a child of the field
    // Set when a mouse press gave the field the focus, until that press is known to be a click
    // into the text (which keeps the caret) or on a spin button (which selects the text).
    bool m_focusFromMousePress = false;

    HeldKeyTimer *m_heldKey = nullptr; // with the program's own key repeat
};
