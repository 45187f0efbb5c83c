// The adjustment field: see spinedit.h.
#include "spinedit.h"

#include "core/intfield.h"
#include "core/keyrepeat.h"
#include "core/trialrecorder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kButtonWidth = 17;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

} // namespace

// The field's style: the application's style, except that the field's panel and its spin buttons
// are copied from pixmaps that this same style drew for their current look. A look is everything
// the drawing depends on: size, state, palette, the colour under the field. The field is opaque:
// its panel pixmap holds the window's background under the style's rounded corners, so that
// copying it gives exactly the pixels that drawing the panel over the window gives. A spin
// button's pixmap starts from the part of the panel under it, as its paint would.
class FieldLookCache : public QProxyStyle
{
public:
    explicit FieldLookCache(SpinEdit *field) : QProxyStyle(QApplication::style()->name()), m_field(field)
    {
        setParent(field);
    }

    bool enabled = true;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element == PE_PanelLineEdit && widget == m_field && frame)
            return drawPanel(*frame, painter);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        if (control == CC_ToolButton && button && widget && widget->parentWidget() == m_field &&
            drawButton(*button, painter, widget))
            return;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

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

    // The pixmaps are exact where one logical pixel is a whole number of device pixels.
    std::optional<int> wholeRatio() const
    {
        const qreal ratio = m_field->devicePixelRatioF();
        if (!enabled || ratio < 1 || ratio != std::floor(ratio))
            return std::nullopt;
        return int(ratio);
    }

    // What the window paints under the field; only an opaque plain colour is kept in a pixmap.
    // (The field is opaque, so the window must paint an opaque background; this one does.)
    QBrush under() const
    {
        const QWidget *parent = m_field->parentWidget();
        return parent ? parent->palette().brush(parent->backgroundRole()) : m_field->palette().window();
    }

    void paintPanel(const QStyleOptionFrame &option, QPainter *painter, const QPoint &origin) const
    {
        painter->save();
        painter->setBrushOrigin(-m_field->pos() - origin);
        painter->fillRect(option.rect, under());
        painter->restore();
        QProxyStyle::drawPrimitive(PE_PanelLineEdit, &option, painter, m_field);
    }

    void drawPanel(const QStyleOptionFrame &option, QPainter *painter) const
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

    bool drawButton(const QStyleOptionToolButton &option, QPainter *painter, const QWidget *button) const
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
        ButtonPixmap &slot = m_buttons[button == m_field->upButton() ? 0 : 1];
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

    const SpinEdit *m_field;
    mutable std::optional<PanelLook> m_panelLook;
    mutable bool m_panelFromPixmap = false; // whether the last paint of the panel copied m_panel
    mutable QPixmap m_panel;
    mutable quint64 m_panelDrawings = 0;
    mutable std::array<ButtonPixmap, 2> m_buttons;
};

SpinEdit::SpinEdit(QWidget *parent) : QLineEdit(parent)
{
    // Characters are filtered key by key; an input method would commit text past the filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_up = makeButton(Qt::UpArrow, +1);
    m_down = makeButton(Qt::DownArrow, -1);
    setTextMargins(0, 0, kButtonWidth, 0);
    connect(this, &QLineEdit::textChanged, this, &SpinEdit::changed);

    // Made after the buttons, so that it is the last of the field's children to go.
    m_look = new FieldLookCache(this);
    setStyle(m_look);
    m_up->setStyle(m_look);
    m_down->setStyle(m_look);
    setAttribute(Qt::WA_OpaquePaintEvent); // the panel covers the field, background included
}

void SpinEdit::setLookCached(bool cached)
{
    m_look->enabled = cached;
    update();
    m_up->update();
    m_down->update();
}

QToolButton *SpinEdit::makeButton(Qt::ArrowType arrow, int step)
{
    auto *button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setContextMenuPolicy(Qt::PreventContextMenu);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(kRepeatDelayMs);
    button->setAutoRepeatInterval(kRepeatIntervalMs);
    connect(button, &QAbstractButton::pressed, this, &SpinEdit::onButtonPressed);
    // While held, Qt emits released, clicked and pressed at every repeat tick and clicked once
    // more on release over the button: stepping on clicked alone gives one step per tick.
    connect(button, &QAbstractButton::clicked, this, [this, step] { stepBy(step); });
    return button;
}

void SpinEdit::onButtonPressed()
{
    if (!hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    } else if (m_focusFromMousePress) {
        // The press on the button is what brought the focus here.
        selectAll();
    }
    m_focusFromMousePress = false;
}

std::int32_t SpinEdit::value() const
{
    return parseIntField(text()).value_or(0);
}

void SpinEdit::setValue(std::int32_t value)
{
    const QString newText = QString::number(value);
    if (newText != text())
        setText(newText);
}

void SpinEdit::stepBy(int steps)
{
    const std::int64_t next = std::int64_t{value()} + steps;
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    const QString before = text();
    setValue(static_cast<std::int32_t>(std::clamp(next, lo, hi)));
    if (text() != before)
        emit stepped(steps > 0 ? +1 : -1);
}

void SpinEdit::setKeyRepeat(KeyRepeat repeat, const Clock *clock)
{
    m_keyRepeat = repeat;
    m_clock = clock;
    if (!m_repeatTimer) {
        m_repeatTimer = new QTimer(this);
        m_repeatTimer->setTimerType(Qt::PreciseTimer);
        connect(m_repeatTimer, &QTimer::timeout, this, &SpinEdit::catchUpHeldKey);
    }
}

void SpinEdit::catchUpHeldKey()
{
    if (m_heldKey == 0 || !m_keyRepeat)
        return;
    const qint64 now = m_clock->monotonicMs();
    // A released key steps for the time it was held, not for the grace that follows.
    const qint64 held = (m_releasedAtMs ? *m_releasedAtMs : now) - m_heldSinceMs;
    const std::int64_t due = keyRepeatStepsDue(m_keyRepeat->delayMs, m_keyRepeat->intervalMs, held);
    const int direction = m_heldKey == Qt::Key_Up ? +1 : -1;
    for (; m_heldSteps < due; ++m_heldSteps)
        stepBy(direction);
    if (m_releasedAtMs) {
        const qint64 graceLeft = *m_releasedAtMs + kReleaseGraceMs - now;
        if (graceLeft <= 0)
            stopHeldKey();
        else
            m_repeatTimer->start(static_cast<int>(graceLeft));
        return;
    }
    // The next step is due at delay + (steps - 1) * interval after the press.
    const qint64 nextAt = m_keyRepeat->delayMs + (m_heldSteps - 1) * qint64{m_keyRepeat->intervalMs};
    m_repeatTimer->start(static_cast<int>(
        std::clamp<qint64>(nextAt - held, 1, std::max(m_keyRepeat->delayMs, m_keyRepeat->intervalMs))));
}

void SpinEdit::stopHeldKey()
{
    m_heldKey = 0;
    m_releasedAtMs.reset();
    if (m_repeatTimer)
        m_repeatTimer->stop();
}

bool SpinEdit::acceptsTypedText(const QString &text) const
{
    const QString decimalPoint = QLocale::system().decimalPoint();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool isControl = u < 0x20 && u != u'\r' && u != u'\n';
        const bool isAccepted = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || decimalPoint.contains(c);
        if (!isControl && !isAccepted)
            return false;
    }
    return true;
}

bool SpinEdit::event(QEvent *event)
{
    // The arrow keys are the field's own and no shortcut may take them. Claiming them here also
    // spares each step the line edit's check against every standard editing key sequence.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    m_focusFromMousePress = false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->accept();
        if (m_keyRepeat) {
            if (event->isAutoRepeat())
                return; // our own timer repeats
            if (event->key() == m_heldKey && m_releasedAtMs &&
                m_clock->monotonicMs() - *m_releasedAtMs < kReleaseGraceMs) {
                m_releasedAtMs.reset(); // the release was the desktop's repeat
                catchUpHeldKey();
                return;
            }
            m_releasedAtMs.reset();
            m_heldKey = event->key();
            m_heldSinceMs = m_clock->monotonicMs();
            m_heldSteps = 0;
            catchUpHeldKey();
            return;
        }
        stepBy(event->key() == Qt::Key_Up ? +1 : -1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QApplication::beep();
        event->accept();
        return;
    default:
        break;
    }
    // Shortcuts (Ctrl+V, Ctrl+X, ...) are editing commands, not typed characters.
    const bool isShortcut = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!isShortcut && !event->text().isEmpty() && !acceptsTypedText(event->text())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (m_keyRepeat && !event->isAutoRepeat() && event->key() == m_heldKey) {
        event->accept();
        if (!m_releasedAtMs) {
            m_releasedAtMs = m_clock->monotonicMs();
            catchUpHeldKey();
        }
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void SpinEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        // A press on a spin button also gives the field the focus this way; whether the text
        // is selected is decided once it is known where the press went.
        m_focusFromMousePress = true;
        break;
    case Qt::PopupFocusReason:
        break;
    default:
        selectAll();
        break;
    }
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    m_focusFromMousePress = false;
    stopHeldKey(); // the release would go elsewhere
    QLineEdit::focusOutEvent(event);
}

void SpinEdit::mousePressEvent(QMouseEvent *event)
{
    m_focusFromMousePress = false;
    // Presses the spin buttons refuse (right, middle) arrive here; they must not act on the text.
    if (overButtons(event->position()))
        return event->accept();
    QLineEdit::mousePressEvent(event);
}

void SpinEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (overButtons(event->position()))
        return event->accept();
    QLineEdit::mouseReleaseEvent(event);
}

bool SpinEdit::overButtons(QPointF pos) const
{
    return pos.x() >= width() - kButtonWidth;
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int upHeight = height() / 2;
    m_up->setGeometry(width() - kButtonWidth, 0, kButtonWidth, upHeight);
    m_down->setGeometry(width() - kButtonWidth, upHeight, kButtonWidth, height() - upHeight);
}
