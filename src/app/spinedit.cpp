#include "spinedit.h"

#include "common/intfield.h"
#include "fieldlook.h"
#include "session/clock.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr int kButtonWidth = 17;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

} // namespace

SpinButton::SpinButton(Qt::ArrowType arrow, QWidget *parent) : QAbstractButton(parent), m_arrow(arrow) {}

void SpinButton::initStyleOption(QStyleOptionToolButton *option) const
{
    option->initFrom(this);
    option->iconSize = iconSize();
    option->text = text();
    option->icon = icon();
    option->arrowType = m_arrow;
    if (isChecked())
        option->state |= QStyle::State_On;
    if (!isChecked() && !isDown())
        option->state |= QStyle::State_Raised;
    option->subControls = QStyle::SC_ToolButton;
    option->activeSubControls = (option->state & QStyle::State_MouseOver) ? m_hoverControl : QStyle::SC_None;
    if (isDown()) {
        option->state |= QStyle::State_Sunken;
        option->activeSubControls |= QStyle::SC_ToolButton;
    }
    // A tool button's default popup mode is the delayed one, menu or not.
    option->features = QStyleOptionToolButton::Arrow | QStyleOptionToolButton::PopupDelay;
    option->toolButtonStyle = Qt::ToolButtonIconOnly;
    option->pos = pos();
    option->font = font();
}

bool SpinButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove: {
        // The part under the mouse, repainted where it changes, as a tool button tracks it.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        const QPoint pos = static_cast<const QHoverEvent *>(event)->position().toPoint();
        const QRect before = m_hoverRect;
        const QStyle::SubControl hovered = style()->hitTestComplexControl(QStyle::CC_ToolButton, &option, pos, this);
        m_hoverRect = hovered == QStyle::SC_None
                          ? QRect()
                          : style()->subControlRect(QStyle::CC_ToolButton, &option, hovered, this);
        if (hovered != std::exchange(m_hoverControl, hovered) && testAttribute(Qt::WA_Hover)) {
            update(before);
            update(m_hoverRect);
        }
        break;
    }
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void SpinButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

SpinEdit::SpinEdit(QWidget *parent) : QLineEdit(parent)
{
    // Characters are filtered key by key; an input method would commit text past the filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_up = makeButton(Qt::UpArrow, +1);
    m_down = makeButton(Qt::DownArrow, -1);
    setTextMargins(0, 0, kButtonWidth, 0);
    connect(this, &QLineEdit::textChanged, this, &SpinEdit::changed);

    // Made after the buttons, so that it is the last of the field's children to go.
    m_look = new FieldLookCache(this, m_up);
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

SpinButton *SpinEdit::makeButton(Qt::ArrowType arrow, int step)
{
    auto *button = new SpinButton(arrow, this);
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
    const auto target = static_cast<std::int32_t>(std::clamp(next, lo, hi));
    const QString newText = QString::number(target);
    if (newText == text())
        return;
    emit stepping(target);
    setText(newText);
    emit stepped(steps > 0 ? +1 : -1);
}

void SpinEdit::setKeyRepeat(KeyRepeat repeat, const Clock *clock)
{
    delete m_heldKey;
    m_heldKey = new HeldKeyTimer(
        repeat, clock,
        [this](int direction) {
            stepBy(direction);
            return true;
        },
        this);
}

void SpinEdit::catchUpHeldKey()
{
    if (m_heldKey)
        m_heldKey->catchUp();
}

void SpinEdit::stopHeldKey()
{
    if (m_heldKey)
        m_heldKey->stop();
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
    case Qt::Key_Down: {
        event->accept();
        const int direction = event->key() == Qt::Key_Up ? +1 : -1;
        if (!m_heldKey)
            stepBy(direction);
        else if (!event->isAutoRepeat()) // else our own timer repeats
            m_heldKey->press(direction, event);
        // The line edit shows its caret and restarts its blink at every key's release. For the
        // arrows that is done here, at the press, so that the step's repaint shows it and the
        // release has nothing left to repaint: one paint of the field per step instead of two.
        // It comes after the step, which need not wait for it.
        QKeyEvent release(QEvent::KeyRelease, event->key(), event->modifiers());
        QLineEdit::keyReleaseEvent(&release);
        return;
    }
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
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (m_heldKey && arrow && !event->isAutoRepeat() &&
        m_heldKey->release(event->key() == Qt::Key_Up ? +1 : -1, event)) {
        event->accept();
        return;
    }
    if (arrow) { // its caret was shown at the press
        event->accept();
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
