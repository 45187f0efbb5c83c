#include "program.h"

#include "calibrationdisplay.h"
#include "common/commandline.h"
#include "experimentwindow.h"
#include "observerdisplay.h"
#include "progresswindow.h"
#include "qttranslations.h"
#include "record/calibration.h"
#include "record/design.h"
#include "record/results.h"
#include "session/counterbalance.h"
#include "session/datafolder.h"
#include "session/designrun.h"
#include "session/options.h"
#include "session/sessionstart.h"
#include "session/simulatedrun.h"
#include "session/study.h"
#include "startdialog.h"
#include "stimulus/observerlayout.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>
#include <QSocketNotifier>
#include <QTranslator>

#include <cmath>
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

// The session start's messages on the terminal.
StartOutput terminalOutput()
{
    return {[](const QString &line) { printError(line); }, [](const QString &text) { return printTo(stdout, text); },
            [](const QByteArray &csv) { writeTo(stderr, csv); }};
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
        reportUnwritten(display.loop(), resultsPath, terminalOutput());
    };
    static const bool registered = std::atexit(runUnplannedExit) == 0;
    (void)registered;
    show();
    const int status = app.exec();
    g_atUnplannedExit = nullptr;
    if (reportUnwritten(display.loop(), resultsPath, terminalOutput()) != 0)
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
    // To 4 decimals, 0.003 % at the least, a hundred times finer than one pixel of the card.
    const double pxPerMm = std::round(width / kCardWidthMm * 1e4) / 1e4;
    auto fourDecimals = [](double value) { return QLocale::c().toString(value, 'f', 4); };
    const QSize device = screen->geometry().size() * screen->devicePixelRatio();
    printTo(stdout, QStringLiteral("screen %1: %2x%3 device pixels, pixel ratio %4\n"
                                   "card %5 px wide: %6 px/mm (%5 / 85.60)\n")
                        .arg(screen->name().isEmpty() ? QStringLiteral("-") : screen->name(),
                             QString::number(device.width()), QString::number(device.height()),
                             decimalText(screen->devicePixelRatio()), QString::number(width), fourDecimals(pxPerMm)));
    if (reported)
        printTo(stdout, QStringLiteral("the system reports %1 px/mm, %2 % from the measurement\n")
                            .arg(fourDecimals(*reported),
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

// A study's session: who it is for, asked in the start dialog when the command line did not say,
// where it records, and the participant's cell of the study's counterbalancing, applied to the
// design; an interrupted session the dialog chose to go on with is read as --resume reads it.
// -1 to go on; else the exit status: 1 when the experimenter left the dialog, 2 for a session
// that cannot be resumed.
int prepareStudySession(const StudyFile &study, Options *options, std::optional<Design> *design,
                        std::optional<int> *cell)
{
    if (!options->resumePath.isEmpty())
        return -1; // the file says who and where
    const std::optional<qint64> planned = plannedSessionTrials(*options, *design);
    StudyStart start;
    if (options->participant.isEmpty()) {
        StartDialog dialog(study, planned, [&study, options, design](const QString &path) {
            return sessionHasNothingLeft(path, study, *options, *design);
        });
        if (dialog.exec() != QDialog::Accepted)
            return 1;
        start.participant = dialog.participant();
        start.folder = dialog.dataFolder();
        start.session = dialog.session();
        start.cell = dialog.cell();
        start.resumePath = dialog.resumePath();
    } else
        start = studyStartFor(study, *options, planned);
    applyStudyStart(study, start, options, design, cell);
    return -1;
}

// The session's who and where: a study's, and a session to resume, read and checked against its
// plan. -1 to go on; else the exit status.
int prepareSession(const std::optional<StudyFile> &study, Options *options, std::optional<Design> *design,
                   std::optional<int> *cell, std::optional<InterruptedSession> *resumed)
{
    if (study)
        if (const int status = prepareStudySession(*study, options, design, cell); status >= 0)
            return status;
    if (options->resumePath.isEmpty())
        return -1;
    InterruptedSession read;
    if (QString error; !readInterruptedSession(options->resumePath, &read, &error)) {
        printError(error);
        return 2;
    }
    if (const int status = prepareResume(read, study, options, design, cell, terminalOutput()); status != 0)
        return status;
    printError(QStringLiteral("resuming %1 after trial %2")
                   .arg(QDir::toNativeSeparators(read.path))
                   .arg(read.rows.last().cells[resultsColumns().indexOf(QStringLiteral("trial"))]));
    *resumed = std::move(read);
    return -1;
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
        if (const int status = loadRun(&options, &study, &design, terminalOutput()); status >= 0)
            return status;
    std::optional<InterruptedSession> resumed;
    if (options.simulate) {
        // A study's simulated session is for a participant named here: no dialog asks.
        std::optional<int> cell;
        if (study && options.participant.isEmpty() && options.resumePath.isEmpty()) {
            printError(QStringLiteral("--simulate with --study needs --participant"));
            return 2;
        }
        if (const int status = prepareSession(study, &options, &design, &cell, &resumed); status >= 0)
            return status;
        return runSimulation(options, std::move(design), cell, resumed ? &*resumed : nullptr, terminalOutput());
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
        if (const int status = loadRun(&options, &study, &design, terminalOutput()); status >= 0)
            return status;
    }
    std::optional<int> cell;
    if (const int status = prepareSession(study, &options, &design, &cell, &resumed); status >= 0) {
        if (status == 1)
            printError(QStringLiteral("the session was not started"));
        return status;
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
    if (const int status = openResults(options, &files, terminalOutput()); status != 0)
        return status;
    SessionSetup setup = sessionSetup(options, files, std::move(design), cell, resumed ? &*resumed : nullptr);
    setup.instruction = instruction;
    const QString &resultsPath = files.resultsPath;
    if (resultsPath.isEmpty() && (options.observer || options.trials || setup.design))
        printError(QStringLiteral("warning: nothing will be recorded (add --results FILE or --participant ID)"));

    if (options.observer) {
        // With a second screen the experimenter follows the session in a progress view there;
        // with one, on the terminal.
        QScreen *observerScreen = screen ? screen : QGuiApplication::primaryScreen();
        QScreen *other = nullptr;
        for (QScreen *s : QGuiApplication::screens())
            if (s != observerScreen) {
                other = s;
                break;
            }
        ObserverDisplay *running = nullptr;
        std::unique_ptr<ProgressWindow> progress;
        if (other) {
            progress = std::make_unique<ProgressWindow>(
                [&running] { return running ? running->loop().progress() : SessionProgress{}; },
                [&running] {
                    if (running)
                        running->close();
                });
            setup.progress = progress.get();
        }
        ObserverDisplay display(std::move(setup));
        running = &display;
        if (progress)
            progress->closeWith(&display);
        if (screen)
            display.setScreen(screen);
        display.setGeometry(observerScreen->geometry());
        return runDisplay(app, display, resultsPath, [&display, &progress, other] {
            display.showFullScreen();
            if (progress) {
                progress->setScreen(other);
                progress->move(other->availableGeometry().topLeft() + QPoint(40, 40));
                progress->show();
            }
        });
    }

    ExperimentWindow window(std::move(setup));
    if (screen) {
        // On the chosen screen, at the design's offset from that screen's corner.
        window.setScreen(screen);
        window.move(screen->geometry().topLeft() + ExperimentWindow::kDesignPosition);
    }
    return runDisplay(app, window, resultsPath, [&window] { window.show(); });
}
