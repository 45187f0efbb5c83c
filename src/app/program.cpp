#include "program.h"

#include "calibrationdisplay.h"
#include "common/commandline.h"
#include "experimentwindow.h"
#include "observerdisplay.h"
#include "qttranslations.h"
#include "quitwhenidle.h"
#include "record/calibration.h"
#include "record/design.h"
#include "record/results.h"
#include "session/counterbalance.h"
#include "session/datafolder.h"
#include "session/designrun.h"
#include "session/options.h"
#include "session/simulatedrun.h"
#include "session/study.h"
#include "startdialog.h"
#include "stimulus/observerlayout.h"
#include "stimuluspanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace {

void writeTo(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// False, said on standard error, when the text did not all reach the stream.
bool printTo(std::FILE *stream, const QString &text)
{
    QString reason;
    if (writeStream(stream, text.toLocal8Bit(), &reason))
        return true;
    if (stream == stdout)
        writeTo(stderr, QStringLiteral("zelqor: cannot write to standard output: %1\n").arg(reason).toLocal8Bit());
    return false;
}

void printError(const QString &line)
{
    printTo(stderr, QStringLiteral("zelqor: %1\n").arg(line));
}

// Whether Qt will find a display, asked before Qt is started: Qt's own answer to a missing one
// is to abort.
bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true; // offscreen, vnc, ...: no display needed
    if (!platform.startsWith("xcb") && !qgetenv("WAYLAND_DISPLAY").isEmpty())
        return true;
    if (qgetenv("DISPLAY").isEmpty())
        return false;
    // The X library is opened here rather than linked: the platform plugin loads it anyway, and
    // as a library of the program's own it would be searched for every symbol at start-up.
    void *xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return false;
    using Connect = xcb_connection_t *(*)(const char *, int *);
    using HasError = int (*)(xcb_connection_t *);
    using Disconnect = void (*)(xcb_connection_t *);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return false;
    xcb_connection_t *connection = connect(nullptr, nullptr);
    const bool ok = hasError(connection) == 0;
    disconnect(connection);
    return ok; // the library stays loaded for the plugin
}

QString screenLine(int index, const QScreen *screen)
{
    const QRect g = screen->geometry();
    const QSizeF mm = screen->physicalSize();
    // One arg() call: a name holding "%3" must not take the place of a later value.
    return QStringLiteral("%1\t%2\t%3x%4+%5+%6\tdpr %7\t%8 x %9 mm (as reported)\n")
        .arg(QString::number(index), screen->name().isEmpty() ? QStringLiteral("-") : screen->name(),
             QString::number(g.width()), QString::number(g.height()), QString::number(g.x()), QString::number(g.y()),
             decimalText(screen->devicePixelRatio()), decimalText(mm.width()), decimalText(mm.height()));
}

QScreen *findScreen(const QString &nameOrIndex)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->name() == nameOrIndex)
            return screen;
    bool isIndex = false;
    const int index = nameOrIndex.toInt(&isIndex);
    if (isIndex && index >= 0 && index < screens.size())
        return screens[index];
    return nullptr;
}

// SIGTERM, SIGINT and SIGHUP close the window as its close button does, so that the trial in
// progress is recorded: the handler only writes a byte that the event loop reads.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

bool closeOnTerminationSignals(QWidget *window, QObject *owner)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [window] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        window->close();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

// For measuring the start-up: once both panels have been painted and the frame has gone to the
// screen, the program quits.
void quitAfterFirstFrame(ExperimentWindow &window)
{
    const QList<StimulusPanel *> panels = window.findChildren<StimulusPanel *>();
    auto remaining = std::make_shared<int>(int(panels.size()));
    for (StimulusPanel *panel : panels) {
        QObject::connect(
            panel, &StimulusPanel::painted, &window,
            [remaining] {
                // The event loop ends once this paint has been flushed to the screen.
                if (--*remaining == 0)
                    QCoreApplication::quit();
            },
            Qt::SingleShotConnection);
    }
}

// Quits once the window has nothing left to do after both panels are painted, its deferred icon
// set (ZELQOR_QUIT_WHEN_IDLE=1, for the start-up benchmark).
void quitWhenIdle(ExperimentWindow &window)
{
    auto *idle = new QuitWhenIdle(&window);
    const QList<StimulusPanel *> panels = window.findChildren<StimulusPanel *>();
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
class ObserverStartupProbe : public QObject
{
public:
    ObserverStartupProbe(QWidget *display, bool idle) : QObject(display), m_idle(idle)
    {
        display->installEventFilter(this);
    }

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

// Rows that are in no file go to standard error, so that they can be pasted into one.
int reportUnwritten(const TrialLoop &session, const QString &startedWith)
{
    if (session.resultsPath() != startedWith)
        printError(QStringLiteral("%1 was lost during the session; every row of this run is in %2")
                       .arg(startedWith, session.resultsPath()));
    const QList<QByteArray> unwritten = session.unwritten();
    if (unwritten.isEmpty())
        return 0;
    printError(QStringLiteral("%1 row(s) could not be written to %2; here they are:")
                   .arg(QString::number(unwritten.size()), session.resultsPath()));
    QByteArray csv = resultsHeader();
    for (const QByteArray &row : unwritten)
        csv += row;
    writeTo(stderr, csv);
    return 1;
}

// When the display goes away, Qt ends the program from inside the event loop with exit(1):
// nothing after exec() runs and no destructor on the stack either. What still has to happen
// (record the trial in progress, write what can be written, print the rest) runs at exit.
std::function<void()> g_atUnplannedExit;

void runUnplannedExit()
{
    if (auto last = std::exchange(g_atUnplannedExit, nullptr))
        last();
}

// Shows the display (the window or the observer's) and runs the session to its end: the seed and
// the file on standard error first, the rows that are in no file on the way out, also when the
// display is lost.
template <typename Display>
int runDisplay(QApplication &app, Display &display, const QString &resultsPath, const std::function<void()> &show)
{
    closeOnTerminationSignals(&display, &app);
    printError(QStringLiteral("seed %1").arg(display.seed()));
    if (!resultsPath.isEmpty())
        printError(QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(resultsPath)));
    g_atUnplannedExit = [&display, &resultsPath] {
        if (display.recordLostDisplay())
            printError(QStringLiteral("the display was lost; the trial in progress is recorded as closed"));
        else
            printError(QStringLiteral("the display was lost"));
        reportUnwritten(display.loop(), resultsPath);
    };
    static const bool registered = std::atexit(runUnplannedExit) == 0;
    (void)registered;
    show();
    const int status = app.exec();
    g_atUnplannedExit = nullptr;
    if (reportUnwritten(display.loop(), resultsPath) != 0)
        return 1;
    return status;
}

ScreenIdentity identityOf(const QScreen *screen)
{
    return {screen->name(), screen->manufacturer(), screen->model(), screen->serialNumber(),
            screen->geometry().size() * screen->devicePixelRatio()};
}

// What the system says of the screen's pixels per millimetre, when it says something plausible.
std::optional<double> reportedPxPerMm(const QScreen *screen)
{
    const double mm = screen->physicalSize().width();
    if (!(mm > 0))
        return std::nullopt;
    const double px = screen->geometry().width() * screen->devicePixelRatio() / mm;
    if (!(px >= kMinPxPerMm && px <= kMaxPxPerMm))
        return std::nullopt;
    return px;
}

// Measures the screen with a card held against it; 0 with the result kept, 1 when left with Esc
// or when the result cannot be kept.
int calibrate(QApplication &app, QScreen *screen, const Options &options)
{
    const std::optional<double> reported = reportedPxPerMm(screen);
    CalibrationDisplay display(cardWidthFor(reported.value_or(3.78)));
    display.setScreen(screen);
    display.setGeometry(screen->geometry());
    closeOnTerminationSignals(&display, &app);
    display.showFullScreen();
    app.exec();
    if (!display.acceptedWidth()) {
        printError(QStringLiteral("calibration left; nothing is kept"));
        return 1;
    }
    const int width = *display.acceptedWidth();
    const double pxPerMm = width / kCardWidthMm;
    const QSize device = screen->geometry().size() * screen->devicePixelRatio();
    printTo(stdout, QStringLiteral("screen %1: %2x%3 device pixels, pixel ratio %4\n"
                                   "card %5 px wide: %6 px/mm (%5 / 85.60)\n")
                        .arg(screen->name().isEmpty() ? QStringLiteral("-") : screen->name(),
                             QString::number(device.width()), QString::number(device.height()),
                             decimalText(screen->devicePixelRatio()), QString::number(width), decimalText(pxPerMm)));
    if (reported)
        printTo(stdout, QStringLiteral("the system reports %1 px/mm, %2 % from the measurement\n")
                            .arg(decimalText(*reported),
                                 QLocale::c().toString(100.0 * (*reported - pxPerMm) / pxPerMm, 'f', 1)));
    else
        printTo(stdout, QStringLiteral("the system reports no usable physical size\n"));
    ScreenCalibration calibration;
    calibration.pxPerMm = pxPerMm;
    calibration.viewingDistanceMm = options.viewingDistanceMm;
    calibration.measured = isoTimestamp(QDateTime::currentDateTime());
    const QString path = calibrationFilePath();
    const QString key = screenKey(identityOf(screen));
    QString error;
    if (!storeCalibration(path, key, calibration, &error)) {
        printError(QStringLiteral("cannot keep the calibration: %1").arg(error));
        return 1;
    }
    printTo(stdout, QStringLiteral("kept in %1 under [%2]\n").arg(path, key));
    return 0;
}

// The screen's kept calibration, when the command line gives none; says where it came from.
void applyKeptCalibration(const QScreen *screen, Options *options)
{
    if (options->pxPerMm && options->viewingDistanceMm)
        return;
    const QString path = calibrationFilePath();
    Calibrations entries;
    QStringList problems;
    QString error;
    const bool read = readCalibrations(path, &entries, &problems, &error);
    for (const QString &problem : std::as_const(problems))
        printError(QStringLiteral("calibration ignored: %1").arg(problem));
    if (!read) {
        printError(QStringLiteral("calibration file ignored: %1").arg(error));
        return;
    }
    const auto it = entries.constFind(screenKey(identityOf(screen)));
    if (it == entries.cend())
        return;
    if (!options->pxPerMm) {
        options->pxPerMm = it->pxPerMm;
        printError(QStringLiteral("px_per_mm %1 from the calibration of screen %2 in %3")
                       .arg(decimalText(it->pxPerMm), screen->name(), path));
    }
    if (!options->viewingDistanceMm && it->viewingDistanceMm) {
        options->viewingDistanceMm = it->viewingDistanceMm;
        printError(QStringLiteral("viewing_distance_mm %1 from the calibration of screen %2 in %3")
                       .arg(decimalText(*it->viewingDistanceMm), screen->name(), path));
    }
}

// Where a run records: the results file, opened and checked, and what every row says of the run.
struct RunFiles
{
    QDateTime runStarted = QDateTime::currentDateTime();
    std::optional<int> sessionNumber;
    QString resultsPath; // empty: nothing is recorded
    ResultsFile file;
};

int openResults(const Options &options, RunFiles *files)
{
    // A participant's rows always name a session, the first one unless told otherwise.
    files->sessionNumber = options.session;
    if (!options.participant.isEmpty() && !files->sessionNumber)
        files->sessionNumber = 1;
    files->resultsPath = options.resultsPath;
    if (files->resultsPath.isEmpty() && !options.participant.isEmpty()) {
        files->resultsPath = defaultResultsPath(options.participant, *files->sessionNumber, files->runStarted);
        if (!QDir().mkpath(QFileInfo(files->resultsPath).path())) {
            printError(QStringLiteral("cannot create the folder %1").arg(QFileInfo(files->resultsPath).path()));
            return 2;
        }
    }
    if (!files->resultsPath.isEmpty()) {
        QString error;
        if (!files->file.open(files->resultsPath, &error)) {
            printError(QStringLiteral("cannot record to %1").arg(error));
            return 2;
        }
    }
    return 0;
}

SessionSetup sessionSetup(const Options &options, RunFiles &files, std::optional<Design> design)
{
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(options.schedule, options.seed, options.trials);
    setup.run.participant = options.participant;
    setup.run.session = files.sessionNumber;
    setup.run.runStarted = files.runStarted;
    setup.run.pxPerMm = options.pxPerMm;
    setup.run.viewingDistanceMm = options.viewingDistanceMm;
    setup.run.version = QStringLiteral(ZELQOR_VERSION);
    setup.run.display = options.simulate   ? DisplayKind::Simulated
                        : options.observer ? DisplayKind::Observer
                                           : DisplayKind::Window;
    if (!files.resultsPath.isEmpty())
        setup.results = &files.file;
    setup.trials = options.trials;
    setup.design = std::move(design);
    setup.keyRepeat = options.keyRepeat;
    setup.separationPx = options.separationPx;
    setup.itiMs = options.itiMs;
    setup.minBreakMs = options.minBreakMs;
    setup.exposureMs = options.exposureMs;
    return setup;
}

// A whole session answered by the simulated observer, without a display.
int runSimulation(const Options &options, std::optional<Design> design, std::optional<int> cell)
{
    RunFiles files;
    if (const int status = openResults(options, &files); status != 0)
        return status;
    SessionSetup setup = sessionSetup(options, files, std::move(design));
    setup.run.counterbalanceCell = cell;
    TrialLoop loop(std::move(setup));
    SimulatedRun run(loop, *options.simulate);
    if (!files.resultsPath.isEmpty())
        printError(QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(files.resultsPath)));
    const int trials = run.run();
    printError(
        QStringLiteral("seed %1: simulated %2 trial(s)").arg(QString::number(loop.seed()), QString::number(trials)));
    return reportUnwritten(loop, files.resultsPath);
}

// Reads the options' study (under the options given) and its design. -1 to go on; else the exit
// status: 0 after --check, 2 for a study or design that cannot run.
int loadRun(Options *options, std::optional<StudyFile> *study, std::optional<Design> *design)
{
    if (!options->studyPath.isEmpty()) {
        StudyFile read;
        QString error;
        if (!readStudyFile(options->studyPath, &read, &error) || !applyStudy(read, options->given, options, &error)) {
            printError(error);
            return 2;
        }
        *study = std::move(read);
    }
    if (!options->designPath.isEmpty()) {
        Design read;
        if (QString error; !loadDesign(*options, &read, &error)) {
            printError(error);
            return 2;
        }
        if (options->check) {
            printTo(stdout, planDescription(read, options->designPath, options->itiMs));
            return 0;
        }
        *design = std::move(read);
    }
    return -1;
}

// A study's session: who it is for, asked in the start dialog when the command line did not say,
// where it records, and the participant's cell of the study's counterbalancing, applied to the
// design. False when the experimenter left the dialog.
bool prepareStudySession(const StudyFile &study, Options *options, std::optional<Design> *design,
                         std::optional<int> *cell)
{
    const std::optional<qint64> planned =
        *design ? std::optional<qint64>(plannedTrialCount(**design)) : std::optional<qint64>(options->trials);
    QString folder = study.dataFolder;
    int session = options->session.value_or(1);
    CounterbalanceCell balanced;
    if (options->participant.isEmpty()) {
        StartDialog dialog(study, planned);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (dialog.resume()) {
            // The interrupted session's plan and procedures would have to be replayed from its
            // rows; until that is built nothing is started, rather than a second plan recorded
            // into its file.
            printError(QStringLiteral("%1: resuming an interrupted session is not supported yet; start a new session")
                           .arg(dialog.resumePath()));
            return false;
        }
        options->participant = dialog.participant();
        folder = dialog.dataFolder();
        session = dialog.session();
        balanced = dialog.cell();
    } else {
        const QList<ResultsFileName> files = listResultsFiles(folder);
        if (!options->session)
            session = participantHistory(folder, files, options->participant, planned).nextSession;
        balanced = cellForRank(study.scheme(), participantRank(files, options->participant));
    }
    options->session = session;
    if (options->resultsPath.isEmpty()) {
        QDir().mkpath(folder);
        options->resultsPath = sessionResultsPath(folder, options->participant, session, QDateTime::currentDateTime());
    }
    if (!study.counterbalance.isEmpty()) {
        *cell = balanced.number;
        if (*design)
            for (Condition &c : (*design)->conditions) {
                if (balanced.testOnRight)
                    c.testOnRight = *balanced.testOnRight;
                if (balanced.secondStartFirst && *balanced.secondStartFirst)
                    std::swap(c.firstStart, c.secondStart);
            }
    }
    return true;
}

} // namespace

int runProgram(int argc, char *argv[])
{
    // A file-size limit makes a write fail like a full disk, and a closed pipe on standard error
    // makes a message fail, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    holdClosedStandardStreams();
    QStringList arguments;
    if (QString error; !decodeArguments(argc, argv, &arguments, &error)) {
        printError(error);
        return 2;
    }
    const CommandLine command = parseCommandLine(arguments, QStringLiteral(ZELQOR_VERSION));
    switch (command.action) {
    case CommandAction::Help:
    case CommandAction::Version:
        return printTo(stdout, command.text) ? 0 : 1;
    case CommandAction::Error:
        printError(command.text);
        printTo(stderr, QStringLiteral("\n") + command.usage);
        return 2;
    case CommandAction::Run:
        break;
    }
    Options options = command.options;

    // A study and its design are read and checked whole before anything else happens.
    std::optional<StudyFile> study;
    std::optional<Design> design;
    if (!options.studyDialog)
        if (const int status = loadRun(&options, &study, &design); status >= 0)
            return status;
    if (options.simulate) {
        // A study's simulated session is for a participant named here: no dialog asks.
        std::optional<int> cell;
        if (study && options.participant.isEmpty()) {
            printError(QStringLiteral("--simulate with --study needs --participant"));
            return 2;
        }
        if (study && !prepareStudySession(*study, &options, &design, &cell))
            return 1;
        return runSimulation(options, std::move(design), cell);
    }

    if (!displayAvailable()) {
        printError(QStringLiteral("no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset, or the "
                                  "display cannot be opened); run it in a desktop session, or set DISPLAY, for "
                                  "example under xvfb-run"));
        return 1;
    }

    // Qt's own options (-platform, -style, ...) are not taken from the command line, so that
    // none of them can mean something else than ours: QT_QPA_PLATFORM and the like still work.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    // The stimuli are drawn in device pixels whatever the scale; rounding the screen's scale
    // factor to a whole number keeps a fractional one below 1 from shrinking the panels under
    // their figures, and keeps the rest of the window crisp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELQOR_VERSION));

    // Japanese whatever the locale, so that the window stays as designed; English when asked.
    QString language = options.language;
    if (language.isEmpty())
        language = qEnvironmentVariable("ZELQOR_LANGUAGE");
    if (!language.isEmpty() && !knownLanguage(language)) {
        printError(QStringLiteral("ZELQOR_LANGUAGE: '%1' is neither ja nor en").arg(language));
        return 2;
    }
    QTranslator translator;
    if (language == u"en") {
        if (!translator.load(QStringLiteral(":/i18n/zelqor_en.qm"))) {
            printError(QStringLiteral("the English translation is missing from this build"));
            return 1;
        }
        QCoreApplication::installTranslator(&translator);
    }
    installQtTranslation(language.isEmpty() ? QStringLiteral("ja") : language);

    // A study chosen in a file dialog is read and checked as one named on the command line; a
    // study's session asks who it is for unless the command line said.
    if (options.studyDialog) {
        const QString path =
            QFileDialog::getOpenFileName(nullptr, QString(), QString(), QStringLiteral("Study (*.ini);;* (*)"));
        if (path.isEmpty())
            return 1;
        options.studyPath = path;
        if (const int status = loadRun(&options, &study, &design); status >= 0)
            return status;
    }
    std::optional<int> cell;
    if (study && !prepareStudySession(*study, &options, &design, &cell)) {
        printError(QStringLiteral("the session was not started"));
        return 1;
    }

    if (options.listScreens) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int k = 0; k < screens.size(); ++k)
            if (!printTo(stdout, screenLine(k, screens[k])))
                return 1;
        return 0;
    }
    QScreen *screen = nullptr;
    if (!options.screen.isEmpty()) {
        screen = findScreen(options.screen);
        if (!screen) {
            printError(QStringLiteral("--screen: no screen '%1' (see --list-screens)").arg(options.screen));
            return 2;
        }
    }

    if (options.calibrate)
        return calibrate(app, screen ? screen : QGuiApplication::primaryScreen(), options);
    applyKeptCalibration(screen ? screen : QGuiApplication::primaryScreen(), &options);

    // The observer's display needs room for both figures side by side, in device pixels.
    QString instruction;
    if (options.observer) {
        const QScreen *on = screen ? screen : QGuiApplication::primaryScreen();
        const int separation = options.separationPx.value_or(kDefaultSeparationPx);
        const QSize device = on ? on->geometry().size() * on->devicePixelRatio() : QSize();
        if (!observerLayout(device, separation)) {
            printError(QStringLiteral("the screen is %1x%2 device pixels; the observer's display needs at least %3x400 "
                                      "(--separation-px plus 400 by 400)")
                           .arg(QString::number(device.width()), QString::number(device.height()),
                                QString::number(qint64{separation} + 400)));
            return 2;
        }
        QString error;
        if (!options.instructionsPath.isEmpty() && !loadInstructions(options.instructionsPath, &instruction, &error)) {
            printError(error);
            return 2;
        }
    }

    // The results file is checked before a window appears, so that no one sits down to a
    // session that records nothing.
    RunFiles files;
    if (const int status = openResults(options, &files); status != 0)
        return status;
    SessionSetup setup = sessionSetup(options, files, std::move(design));
    setup.run.counterbalanceCell = cell;
    setup.instruction = instruction;
    const QString &resultsPath = files.resultsPath;
    if (resultsPath.isEmpty() && (options.observer || options.trials || setup.design))
        printError(QStringLiteral("warning: nothing will be recorded (add --results FILE or --participant ID)"));

    if (options.observer) {
        ObserverDisplay display(std::move(setup));
        if (screen)
            display.setScreen(screen);
        display.setGeometry((screen ? screen : QGuiApplication::primaryScreen())->geometry());
        if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1" ||
            qEnvironmentVariable("ZELQOR_QUIT_WHEN_IDLE") == u"1")
            new ObserverStartupProbe(&display, qEnvironmentVariable("ZELQOR_QUIT_WHEN_IDLE") == u"1");
        return runDisplay(app, display, resultsPath, [&display] { display.showFullScreen(); });
    }

    ExperimentWindow window(std::move(setup));
    if (screen) {
        // On the chosen screen, at the design's offset from that screen's corner.
        window.setScreen(screen);
        window.move(screen->geometry().topLeft() + ExperimentWindow::kDesignPosition);
    }
    if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1")
        quitAfterFirstFrame(window);
    else if (qEnvironmentVariable("ZELQOR_QUIT_WHEN_IDLE") == u"1")
        quitWhenIdle(window);
    return runDisplay(app, window, resultsPath, [&window] { window.show(); });
}
