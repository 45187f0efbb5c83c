/*
 * Gives the experimenter a live text summary of a running session and a button to end it. A
 * one-second timer fetches a fresh snapshot through the callback given to the constructor, and
 * showProgress rewrites the labels from it until a snapshot says the session is complete. Attempts
 * to close the window are refused until the display handed to closeWith receives a close event of
 * its own.
 */
#include "progresswindow.h"

#include "common/texts.h"
#include "errorbox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Negative times count as zero and part seconds are dropped. Minutes do not roll over into hours:
// 3725000 ms gives 3725 s, shown as 62:05.
QString minutesAndSeconds(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

} // namespace

ProgressWindow::ProgressWindow(std::function<SessionProgress()> current, std::function<void()> end, QWidget *parent)
    : QWidget(parent, Qt::Window), m_current(std::move(current)), m_errors(this)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(texts::progressTitle());
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    auto label = [this, layout](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        // Keeps text such as the participant or a warning's detail from being read as markup.
        l->setTextFormat(Qt::PlainText);
        layout->addWidget(l);
        return l;
    };
    m_participant = label("participant");
    m_trial = label("trial");
    m_block = label("block");
    m_time = label("time");
    m_last = label("last");
    m_warning = label("warning");
    m_warning->setWordWrap(true);
    m_last->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #b00000"));
    m_end = new QPushButton(texts::progressEndButton(), this);
    m_end->setObjectName(QStringLiteral("endButton"));
    // Only a click ends the session: no key typed into this window can.
    m_end->setFocusPolicy(Qt::NoFocus);
    m_end->setAutoDefault(false);
    layout->addWidget(m_end);
    connect(m_end, &QPushButton::clicked, this, [this, end = std::move(end)] { runGuarded(m_errors, end); });
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] { runGuarded(m_errors, [this] { showProgress(m_current()); }); });
    m_tick->start();
    // Fills the labels without waiting for the first tick. The callback therefore runs during
    // construction and must already be callable; m_tick must exist by now, since a complete
    // snapshot stops it.
    showProgress(m_current());
}

void ProgressWindow::showProgress(const SessionProgress &p)
{
    m_participant->setText(texts::progressParticipant(p.participant));
    m_trial->setText(p.planned ? texts::progressTrial(p.trial, *p.planned) : texts::progressTrialOpen(p.trial));
    // A block number below 1 is shown as 1.
    m_block->setText(p.practice ? texts::progressPractice() : texts::progressBlock(std::max(p.block, 1), p.blocks));
    m_time->setText(texts::progressTime(minutesAndSeconds(p.elapsedMs),
                                        p.remainingMs ? minutesAndSeconds(*p.remainingMs) : QStringLiteral("-")));
    // The order matters: a closed trial is reported as closed whatever sizes it holds, and an
    // answer needs both comparison values; what remains is shown as an adjustment, with "-" for a
    // missing size.
    if (!p.last)
        m_last->setText(texts::progressNoTrialYet());
    else if (p.last->endedBy == EndedBy::Close)
        m_last->setText(texts::progressLastClosed());
    else if (p.last->comparisonSize && p.last->comparisonLarger)
        m_last->setText(texts::progressLastAnswer(*p.last->comparisonSize, *p.last->comparisonLarger));
    else
        m_last->setText(texts::progressLastAdjusted(
            p.last->startSize, p.last->adjustedSize ? QString::number(*p.last->adjustedSize) : QStringLiteral("-")));
    // A warning takes the label ahead of the completion message.
    switch (p.warning) {
    case SessionProgress::Warning::None:
        m_warning->setText(p.complete ? texts::progressComplete() : QString());
        break;
    case SessionProgress::Warning::WriteFailed:
        m_warning->setText(texts::progressWriteFailed(p.warningDetail));
        break;
    case SessionProgress::Warning::Recovered:
        m_warning->setText(texts::progressRecovered(p.warningDetail));
        break;
    }
    if (p.complete)
        m_tick->stop();
}

void ProgressWindow::keyPressEvent(QKeyEvent *event)
{
    event->accept(); // no key changes the session from here
}

// Must be called for the window to become closable, as the filter installed here sets m_closable.
void ProgressWindow::closeWith(QWidget *display)
{
    m_display = display;
    display->installEventFilter(this);
}

bool ProgressWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_display && event->type() == QEvent::Close) {
        m_closable = true;
        // Queued because a filter sees the event before the display does: the display handles its
        // close first.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ProgressWindow::closeEvent(QCloseEvent *event)
{
    // The window stays while the session runs; the session ends by the button or on the
    // observer's display, and this window with it.
    if (m_closable)
        event->accept();
    else
        event->ignore();
}
