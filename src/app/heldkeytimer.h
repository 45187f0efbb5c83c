// The program's own key repeat for a widget: a held arrow key's steps, made by one timer read
// against the session's clock (keyrepeat.h has the rule). The adjustment field and the observer's
// display both hold their arrow keys through it.
#pragma once

#include "session/clock.h"
#include "session/keyrepeat.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QTimer;

class HeldKeyTimer : public QObject
{
public:
    // `step` makes one step in a direction; false ends the hold (the trial is no longer shown).
    HeldKeyTimer(KeyRepeat repeat, const Clock *clock, std::function<bool(int)> step, QObject *parent);

    // An arrow key's press and release, not auto-repeated ones (the caller ignores those).
    void press(int direction, const QKeyEvent *event);
    // False when the release is not the held key's.
    bool release(int direction, const QKeyEvent *event);
    void stop();
    // Steps what is due by now; the timer calls it, tests may too.
    void catchUp();

private:
    HeldKey m_key;
    const Clock *m_clock;
    std::function<bool(int)> m_step;
    QTimer *m_timer;
};
