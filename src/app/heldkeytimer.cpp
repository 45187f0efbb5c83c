/*
 * Turns a held arrow key into steps: press and release pass the clock's time and the event's
 * timestamp to a HeldKey, and catchUp makes the steps it reports as due, then starts the
 * single-shot timer for the wait it gives.
 */
#include "heldkeytimer.h"

#include <QKeyEvent>
#include <QTimer>

HeldKeyTimer::HeldKeyTimer(KeyRepeat repeat, const Clock *clock, std::function<bool(int)> step, QObject *parent)
    : QObject(parent), m_key(repeat), m_clock(clock), m_step(std::move(step)), m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &HeldKeyTimer::catchUp);
}

void HeldKeyTimer::press(int direction, const QKeyEvent *event)
{
    m_key.press(direction, m_clock->monotonicMs(), event->timestamp());
    catchUp();
}

bool HeldKeyTimer::release(int direction, const QKeyEvent *event)
{
    const bool wasPending = m_key.releasePending();
    if (!m_key.release(direction, m_clock->monotonicMs(), event->timestamp()))
        return false;
    if (!wasPending)
        catchUp();
    return true;
}

void HeldKeyTimer::stop()
{
    m_key.stop();
    m_timer->stop();
}

void HeldKeyTimer::catchUp()
{
    const int direction = m_key.direction();
    if (direction == 0)
        return;
    const HeldKey::Due due = m_key.catchUp(m_clock->monotonicMs());
    // With three steps due, all three are made in this one call, so a late timeout catches up. A
    // refused step drops the rest and ends the hold.
    for (std::int64_t k = 0; k < due.steps; ++k)
        if (!m_step(direction)) {
            stop();
            return;
        }
    if (!due.waitMs)
        stop();
    else
        m_timer->start(static_cast<int>(*due.waitMs));
}
