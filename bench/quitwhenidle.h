// For measuring start-up to the point where a program has nothing left to do: once started, it
// quits the application at the second turn in a row of the event loop that delivered no event but
// this check's own. A zero timer times out once the window system's events have been handled, so
// each of its timeouts closes one turn of the loop. The program as the start-up benchmark runs it
// (startup.cpp, ZELQOR_QUIT_WHEN_IDLE=1) and the plain reference window both use it, so that both
// stop by one rule.
#pragma once

#include <QBasicTimer>
#include <QCoreApplication>
#include <QObject>

class QuitWhenIdle : public QObject
{
public:
    using QObject::QObject;

    void startCounting()
    {
        QCoreApplication::instance()->installEventFilter(this);
        m_turns.start(0, this);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *) override
    {
        if (receiver != this)
            ++m_events;
        return false;
    }

    void timerEvent(QTimerEvent *) override
    {
        m_quietTurns = m_events == 0 ? m_quietTurns + 1 : 0;
        m_events = 0;
        if (m_quietTurns == 2) {
            m_turns.stop();
            QCoreApplication::quit();
        }
    }

private:
    QBasicTimer m_turns;
    quint64 m_events = 0;
    int m_quietTurns = 0;
};
