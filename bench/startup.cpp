// The experiment program as the start-up benchmark runs it (make bench-startup): zelqor's own
// start, runProgram, with two stops attached from outside once the window (or, with --observer,
// the observer's display) is shown.
// ZELQOR_QUIT_AFTER_FIRST_FRAME=1 quits once both panels have been painted and that frame has gone
// to the screen; ZELQOR_QUIT_WHEN_IDLE=1 once the event loop has nothing left to do after it, the
// deferred window icon set (quitwhenidle.h). The program itself knows nothing of them.
#include "app/program.h"
#include "app/stimuluspanel.h"
#include "quitwhenidle.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Once both panels have been painted: the event loop ends once that paint has been flushed to the
// screen.
void quitAfterFirstFrame(QWidget *window)
{
    const QList<StimulusPanel *> panels = window->findChildren<StimulusPanel *>();
    auto remaining = std::make_shared<qsizetype>(panels.size());
    for (StimulusPanel *panel : panels)
        QObject::connect(
            panel, &StimulusPanel::painted, window,
            [remaining] {
                if (--*remaining == 0)
                    QCoreApplication::quit();
            },
            Qt::SingleShotConnection);
}

// Once the window has nothing left to do after both panels are painted.
void quitWhenIdle(QWidget *window)
{
    auto *idle = new QuitWhenIdle(window);
    const QList<StimulusPanel *> panels = window->findChildren<StimulusPanel *>();
    auto unpainted = std::make_shared<qsizetype>(panels.size());
    for (StimulusPanel *panel : panels)
        QObject::connect(
            panel, &StimulusPanel::painted, idle,
            [idle, unpainted] {
                if (--*unpainted == 0)
                    idle->startCounting();
            },
            Qt::SingleShotConnection);
}

// The same two points for the observer's display, which paints its instruction screen whole: its
// first paint, flushed to the screen, or idle after it.
class ObserverStop : public QObject
{
public:
    ObserverStop(QWidget *display, bool idle) : QObject(display), m_idle(idle) { display->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            if (m_idle)
                m_counter.startCounting();
            else
                QTimer::singleShot(0, qApp, &QCoreApplication::quit); // after this paint is flushed
        }
        return false;
    }

private:
    bool m_idle;
    QuitWhenIdle m_counter;
};

// Waits for the experiment window (its design name, Form1) or the observer's display to be
// shown, before anything of it is painted, attaches the stop asked for and leaves.
class AttachWhenShown : public QObject
{
public:
    AttachWhenShown(bool idle, QObject *parent) : QObject(parent), m_idle(idle) {}

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !receiver->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(receiver);
        if (receiver->objectName() == u"Form1")
            (m_idle ? quitWhenIdle : quitAfterFirstFrame)(widget);
        else if (receiver->objectName() == u"ObserverDisplay")
            new ObserverStop(widget, m_idle);
        else
            return false;
        QCoreApplication::instance()->removeEventFilter(this);
        return false;
    }

private:
    bool m_idle;
};

// Run by Qt as the application object is made, before the program makes its window.
void attachStops()
{
    const bool first = qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1";
    const bool idle = qEnvironmentVariable("ZELQOR_QUIT_WHEN_IDLE") == u"1";
    if (first || idle)
        QCoreApplication::instance()->installEventFilter(new AttachWhenShown(!first, QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(attachStops)

int main(int argc, char *argv[])
{
    return runProgram(argc, argv);
}
