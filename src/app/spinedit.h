// The adjustment field: a one-line edit with a pair of small up and down buttons at its right edge.
//
// Its value is the integer of its text, 0 when the text is not an integer. Unlike QSpinBox it
// never clamps, never rewrites its text on its own and does not filter pasted text: the text is
// what the observer made it, and every change of it is reported.
#pragma once

#include <QLineEdit>

#include <cstdint>

class QToolButton;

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

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    // Every change of the text, however it was made.
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *makeButton(Qt::ArrowType arrow, int step);
    void onButtonPressed();
    bool acceptsTypedText(const QString &text) const;
    bool overButtons(QPointF pos) const;

    QToolButton *m_up;
    QToolButton *m_down;
    // Set when a mouse press gave the field the focus, until that press is known to be a click
    // into the text (which keeps the caret) or on a spin button (which selects the text).
    bool m_focusFromMousePress = false;
};
