// The experimenter's progress view: a small window on the screen the observer does not see,
// showing where the session stands as the trial loop says (participant, trial i of N, block, the
// time so far and an estimate of the time left, the last trial's result, any warning about the
// file). It takes no key; its one button ends the session, as closing the observer's display does.
#pragma once

#include "errorbox.h"
#include "session/trialloop.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

class ProgressWindow : public QWidget, public ProgressView
{
    Q_OBJECT
public:
    // `current` gives the loop's progress for the clock's tick; `end` ends the session.
    ProgressWindow(std::function<SessionProgress()> current, std::function<void()> end, QWidget *parent = nullptr);

    void showProgress(const SessionProgress &progress) override;
    // Closes with the session's display, and only then: the window manager's close is refused.
    void closeWith(QWidget *display);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<SessionProgress()> m_current;
    QLabel *m_participant = nullptr;
    QLabel *m_trial = nullptr;
    QLabel *m_block = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_last = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_end = nullptr;
    QTimer *m_tick = nullptr;
    MessageBoxReporter m_errors;
    QWidget *m_display = nullptr;
    bool m_closable = false;
};
