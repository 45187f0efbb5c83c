// The experiment program as the start-up benchmark runs it (make bench-startup): zelqor's own
// start, runProgram, with two stops attached from outside once the window is shown.
// ZELQOR_QUIT_AFTER_FIRST_FRAME=1 quits once both panels have been painted and that frame has gone
// to the screen; ZELQOR_QUIT_WHEN_IDLE=1 once the event loop has nothing left to do after it, the
// deferred window icon set (quitwhenidle.h). The program itself knows nothing of them.
#include "app/program.h"
#include "app/stimuluspanel.h"
#include "quitwhenidle.h"

#include <QApplication>
#include <QEvent>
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

// Waits for the experiment window (its design name, Form1) to be shown, before anything of it is
// painted, attaches the stop asked for and leaves.
class AttachWhenShown : public QObject
{
public:
    AttachWhenShown(void (*attach)(QWidget *), QObject *parent) : QObject(parent), m_attach(attach) {}

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Show && receiver->isWidgetType() && receiver->objectName() == u"Form1") {
            m_attach(static_cast<QWidget *>(receiver));
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }

private:
    void (*m_attach)(QWidget *);
};

// Run by Qt as the application object is made, before the program makes its window.
void attachStops()
{
    void (*attach)(QWidget *) = nullptr;
    if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1")
        attach = quitAfterFirstFrame;
    else if (qEnvironmentVariable("ZELQOR_QUIT_WHEN_IDLE") == u"1")
        attach = quitWhenIdle;
    if (attach)
        QCoreApplication::instance()->installEventFilter(new AttachWhenShown(attach, QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(attachStops)

int main(int argc, char *argv[])
{
    return runProgram(argc, argv);
}
