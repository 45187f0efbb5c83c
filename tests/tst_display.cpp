// The built program in a real X server, used as a person would: keys and mouse through XTEST
// (xdotool), the screen read back with xwd. Starts its own Xvfb on a free display.
#include "expectedraster.h"
#include "testsupport.h"
#include "xharness.h"

#include "record/csv.h"
#include "record/results.h"
#include "stimulus/card.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <utility>

namespace {

// Where the window's client area and its controls are on the screen: no window manager runs,
// so the client area stands where the window asked to be.
const QPoint kClient(4, 13);
const QPoint kTestPanel = kClient + QPoint(88, 56);
const QPoint kComparisonPanel = kClient + QPoint(512, 56);
const QPoint kUpButton = kClient + QPoint(532 + 73 - 8, 616 + 9);
const QPoint kDownButton = kClient + QPoint(532 + 73 - 8, 616 + 37 - 9);

// The test figure around A for test side t and inducing side i (table of the figure's spans).
QImage testFigure(int a, int t, int i)
{
    return expectedRaster({{a, a, a + t, a + t},
                           {a - i, a - i, a, a},
                           {a + t, a - i, a + t + i, a},
                           {a + t, a + t, a + t + i, a + t + i},
                           {a - i, a + t, a, a + t + i}},
                          false);
}

QImage comparisonFigure(const Square &span)
{
    return expectedRaster({span}, true);
}

// Spans of the comparison square for a few sides, from the centring rule worked by hand.
Square comparisonSpan(int side)
{
    switch (side) {
    case 8:
        return {196, 196, 204, 204}; // 4.5 rounds to 4
    case 10:
        return {194, 194, 204, 204};
    case 58:
        return {170, 170, 228, 228}; // 29.5 rounds to 30
    case 60:
        return {170, 170, 230, 230};
    default:
        break;
    }
    return {};
}

bool allWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                return false;
    }
    return true;
}

// The comparison square's spans by the centring rule: from x = 200 - round((side + 1) / 2), halves
// to even, for the few sides the observer test sees.
Square squareOfSide(int side)
{
    const int a = side == 10 ? 194 : side == 11 ? 194 : side == 60 ? 170 : side == 61 ? 169 : -1;
    return {a, a, a + side, a + side};
}

} // namespace

class TestDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void experimentOnARealScreen();
    void heldKeyRepeatsAtTheProgramsOwnRate();
    void windowOnTheChosenScreen();
    void lostDisplayStillRecords_data();
    void lostDisplayStillRecords();
    void observerSeesOnlyTheFigures_data();
    void observerSeesOnlyTheFigures();
    void calibrationWithACard();
    void observerRunsADesign();
    void quickPressesAreEachOneStep_data();
    void quickPressesAreEachOneStep();
    void observerRunsForcedChoice();
    void studyRunsFromTheDialog();

private:
    // Starts the program with the arguments; the window's id, or empty if none appeared.
    QString startProgram(const QStringList &args);
    bool stopProgram();
    QProcessEnvironment displayEnvironment() const;
    QByteArray run(const QString &program, const QStringList &args);
    QString xdotool(const QStringList &args) { return QString::fromLocal8Bit(run(m_xdotool, args)); }
    QImage screen() { return parseXwd(run(m_xwd, {"-root", "-silent"})); }
    QImage secondScreen() { return parseXwd(run(m_xwd, {"-display", m_display + ".1", "-root", "-silent"})); }
    QImage panelAt(const QImage &shot, QPoint topLeft) { return shot.copy(QRect(topLeft, QSize(400, 400))); }
    // The comparison value as the screen shows it, -1 if no square is drawn.
    int shownComparison(const QImage &shot);
    // Takes screenshots until one satisfies the condition or the time is up; returns the last.
    QImage waitForScreen(const std::function<bool(const QImage &)> &condition, int timeoutMs = 5000);
    // The comparison once two screenshots in a row show the same square, -1 if none settles.
    int settledComparison()
    {
        int last = -2;
        for (int k = 0; k < 60; ++k) {
            const int now = shownComparison(screen());
            if (now >= 0 && now == last)
                return now;
            last = now;
            QTest::qWait(50);
        }
        return -1;
    }
    bool waitForComparison(int side)
    {
        return shownComparison(waitForScreen([&](const QImage &shot) { return shownComparison(shot) == side; })) ==
               side;
    }

    // The window's _NET_WM_ICON: width, height and ARGB pixels of each size; empty while unset.
    QList<quint32> windowIcon(const QString &window);

    QString m_xdotool, m_xwd, m_xset, m_xprop;
    QProcess m_xvfb;
    QString m_display;
    QProcess m_program;
    QTemporaryDir m_workDir;
};

void TestDisplay::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    m_xdotool = QStandardPaths::findExecutable("xdotool");
    m_xwd = QStandardPaths::findExecutable("xwd");
    m_xset = QStandardPaths::findExecutable("xset");
    m_xprop = QStandardPaths::findExecutable("xprop");
    if (xvfb.isEmpty() || m_xdotool.isEmpty() || m_xwd.isEmpty() || m_xset.isEmpty() || m_xprop.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("Xvfb, xdotool, xwd, xset and xprop must be installed (scripts/install-deps.sh)");
        QSKIP("Xvfb, xdotool, xwd, xset or xprop missing");
    }
    // -displayfd 1: the server picks a free display and writes its number to our pipe. Two
    // screens, so that a window can be put on the second one.
    m_xvfb.start(xvfb, {"-displayfd", "1", "-screen", "0", "1100x760x24", "-screen", "1", "1100x760x24", "-nolisten",
                        "tcp", "-noreset"});
    QVERIFY(m_xvfb.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    while (!m_xvfb.canReadLine() && timer.elapsed() < 15000)
        m_xvfb.waitForReadyRead(500);
    m_display = ":" + QString::fromLatin1(m_xvfb.readLine()).trimmed();
    QVERIFY2(m_display.size() > 1, "Xvfb did not report its display");
}

void TestDisplay::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
    }
}

void TestDisplay::cleanup()
{
    // A test that failed half-way leaves its program running: the next one must not find its window.
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    run(m_xset, {"r", "rate"});
}

QProcessEnvironment TestDisplay::displayEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    return env;
}

QByteArray TestDisplay::run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(displayEnvironment());
    process.start(program, args);
    process.waitForFinished(20000);
    return process.readAllStandardOutput();
}

int TestDisplay::shownComparison(const QImage &shot)
{
    if (shot.isNull())
        return -1;
    // The square's width: the span of black columns inside the frame (negative sides, drawn as
    // their mirror image, are not told apart).
    const QImage panel = panelAt(shot, kComparisonPanel);
    int left = 400, right = -1;
    for (int y = 1; y < 399; ++y)
        for (int x = 1; x < 399; ++x)
            if ((panel.pixel(x, y) & 0xFFFFFF) == 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? -1 : right - left;
}

QImage TestDisplay::waitForScreen(const std::function<bool(const QImage &)> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QImage shot = screen();
    while (!condition(shot) && timer.elapsed() < timeoutMs) {
        QTest::qWait(50);
        shot = screen();
    }
    return shot;
}

QList<quint32> TestDisplay::windowIcon(const QString &window)
{
    const QString line = QString::fromLatin1(
        run(m_xprop, {"-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\\n", "_NET_WM_ICON"}));
    QList<quint32> values;
    const qsizetype equals = line.indexOf(QStringLiteral(" = "));
    if (equals < 0)
        return values;
    for (const QString &value : line.mid(equals + 3).split(u',')) {
        bool ok = false;
        values.append(value.trimmed().toUInt(&ok));
        if (!ok)
            return {};
    }
    return values;
}

QString TestDisplay::startProgram(const QStringList &args)
{
    QProcessEnvironment env = displayEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_SCALE_FACTOR");
    m_program.setProcessEnvironment(env);
    m_program.setWorkingDirectory(m_workDir.path());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(ZELQOR_PROGRAM), args);
    if (!m_program.waitForStarted(10000))
        return {};
    return xdotool({"search", "--sync", "--onlyvisible", "--name", "Zelqor"}).split('\n').first();
}

bool TestDisplay::stopProgram()
{
    // SIGTERM closes the window as its close button does.
    m_program.terminate();
    return m_program.waitForFinished(10000) && m_program.exitStatus() == QProcess::NormalExit &&
           m_program.exitCode() == 0;
}

void TestDisplay::experimentOnARealScreen()
{
    const QString window = startProgram({"--results", "results.csv"});
    QVERIFY2(!window.isEmpty(), "the window did not appear");
    xdotool({"windowfocus", "--sync", window});

    // The client area's place and size.
    const QString geometry = xdotool({"getwindowgeometry", window});
    QVERIFY2(geometry.contains("Position: 4,13"), qPrintable(geometry));
    QVERIFY2(geometry.contains("Geometry: 1008x698"), qPrintable(geometry));

    // Soon after the first frame the window gives the desktop its icon: the installed 48-pixel
    // file's pixels, and no other size.
    QList<quint32> icon;
    for (int k = 0; k < 100 && icon.isEmpty(); ++k) {
        QTest::qWait(50);
        icon = windowIcon(window);
    }
    QCOMPARE(icon.size(), 2 + 48 * 48);
    QCOMPARE(icon[0], 48u);
    QCOMPARE(icon[1], 48u);
    const QImage file = QImage(QStringLiteral(ZELQOR_ICON_48)).convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // Compared premultiplied, as Qt holds the pixels on the way: the colour of a pixel
            // that is nearly transparent is kept only that precisely.
            const QRgb given = qPremultiply(icon[2 + y * 48 + x]), expected = qPremultiply(file.pixel(x, y));
            const bool same = qAlpha(given) == qAlpha(expected) && std::abs(qRed(given) - qRed(expected)) <= 1 &&
                              std::abs(qGreen(given) - qGreen(expected)) <= 1 &&
                              std::abs(qBlue(given) - qBlue(expected)) <= 1;
            differing += same ? 0 : 1;
        }
    QCOMPARE(differing, 0);

    // Start-up: both figures exact; the comparison starts at 10 or 60.
    auto isStartingSize = [](int side) { return side == 10 || side == 60; };
    QImage shot = waitForScreen([&](const QImage &s) { return isStartingSize(shownComparison(s)); }, 10000);
    const int start = shownComparison(shot);
    if (!isStartingSize(start))
        shot.save(QDir::temp().filePath("zelqor-display-failure.png"));
    QVERIFY2(isStartingSize(start), qPrintable(QString::number(start)));
    COMPARE_RASTER(panelAt(shot, kTestPanel), testFigure(184, 30, 120));
    COMPARE_RASTER(panelAt(shot, kComparisonPanel), comparisonFigure(comparisonSpan(start)));

    // The arrow keys work at once, one pixel per press.
    xdotool({"key", "--delay", "30", "Up", "Up", "Up"});
    QVERIFY(waitForComparison(start + 3));
    xdotool({"key", "--delay", "30", "Down", "Down", "Down", "Down", "Down"});
    QVERIFY(waitForComparison(start - 2));
    COMPARE_RASTER(panelAt(screen(), kComparisonPanel), comparisonFigure(comparisonSpan(start - 2)));

    // A click on the up button is one step; a one-second hold on the down button about eight.
    xdotool({"mousemove", QString::number(kUpButton.x()), QString::number(kUpButton.y()), "click", "1"});
    QVERIFY(waitForComparison(start - 1));
    xdotool({"mousemove", QString::number(kDownButton.x()), QString::number(kDownButton.y()), "mousedown", "1", "sleep",
             "1", "mouseup", "1"});
    QTest::qWait(300);
    const int afterHold = settledComparison();
    const int heldSteps = (start - 1) - afterHold;
    QVERIFY2(heldSteps >= 6 && heldSteps <= 10, qPrintable(QString::number(heldSteps)));

    // Back with Shift+Tab to the test side, type a new one, and start a trial with Enter.
    // (The pointer leaves the spin button first, so that hovering cannot change what is drawn.)
    xdotool({"mousemove", "1090", "750"});
    xdotool({"key", "--delay", "30", "shift+Tab", "shift+Tab"});
    xdotool({"type", "--delay", "30", "40"});
    xdotool({"key", "--delay", "30", "shift+Tab", "Return"});
    // Test side 40: A = 200 - round(20.5) = 180.
    const QImage side40 = testFigure(180, 40, 120);
    shot = waitForScreen([&](const QImage &s) { return panelAt(s, kTestPanel) == side40; });
    COMPARE_RASTER(panelAt(shot, kTestPanel), side40);
    const int next = shownComparison(shot);
    QVERIFY2(isStartingSize(next), qPrintable(QString::number(next)));
    // The focus is back in the adjustment field.
    xdotool({"key", "Up"});
    QVERIFY(waitForComparison(next + 1));

    // Alt+C closes the window and the program ends normally.
    xdotool({"key", "alt+c"});
    QVERIFY(m_program.waitForFinished(10000));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);

    // Two rows, each with the size the screen showed when its trial ended.
    QList<CsvRecord> rows;
    int errorLine = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(m_workDir.filePath("results.csv")), &rows, &errorLine, &error));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(cellOf(rows, 1, "adjusted_size"), QString::number(afterHold));
    QCOMPARE(cellOf(rows, 1, "test_side"), QStringLiteral("30"));
    QCOMPARE(cellOf(rows, 1, "ended_by"), QStringLiteral("next"));
    QCOMPARE(cellOf(rows, 2, "adjusted_size"), QString::number(next + 1));
    QCOMPARE(cellOf(rows, 2, "test_side"), QStringLiteral("40"));
    QCOMPARE(cellOf(rows, 2, "ended_by"), QStringLiteral("close"));
}

void TestDisplay::heldKeyRepeatsAtTheProgramsOwnRate()
{
    const QString window = startProgram({"--key-repeat", "300,50", "--seed", "1"});
    QVERIFY2(!window.isEmpty(), "the window did not appear");
    xdotool({"windowfocus", "--sync", window});
    QImage shot = waitForScreen([&](const QImage &s) { return shownComparison(s) > 0; }, 10000);
    const int start = shownComparison(shot);
    QVERIFY(start == 10 || start == 60);

    // The same two-second hold under the X server's default repeat and a fast one.
    auto hold = [&](const QStringList &rate) {
        run(m_xset, QStringList{"r", "rate"} + rate);
        const int before = settledComparison();
        xdotool({"keydown", "Up", "sleep", "2", "keyup", "Up"});
        return settledComparison() - before;
    };
    const int atDefault = hold({"660", "25"});
    const int atFast = hold({"200", "50"});
    run(m_xset, {"r", "rate"});
    // Steps at 0, 300, 350, ... ms: 36 for two seconds, whatever the desktop says.
    QVERIFY2(std::abs(atDefault - atFast) <= 1,
             qPrintable(QStringLiteral("%1 steps at X's default, %2 at 200/50").arg(atDefault).arg(atFast)));
    QVERIFY2(atDefault > 20, qPrintable(QString::number(atDefault)));
    QVERIFY(stopProgram());
}

void TestDisplay::windowOnTheChosenScreen()
{
    const QString window = startProgram({"--screen", "1"});
    QVERIFY2(!window.isEmpty(), "the window did not appear");
    const QString geometry = xdotool({"getwindowgeometry", window});
    QVERIFY2(geometry.contains("Position: 4,13 (screen: 1)"), qPrintable(geometry));
    // The figures are pixel-exact there, and nothing of the window is on the first screen.
    QImage shot = secondScreen();
    QElapsedTimer timer;
    timer.start();
    while (panelAt(shot, kTestPanel) != testFigure(184, 30, 120) && timer.elapsed() < 10000) {
        QTest::qWait(50);
        shot = secondScreen();
    }
    COMPARE_RASTER(panelAt(shot, kTestPanel), testFigure(184, 30, 120));
    const int side = shownComparison(shot);
    QVERIFY2(side == 10 || side == 60, qPrintable(QString::number(side)));
    QVERIFY(panelAt(screen(), kTestPanel) != testFigure(184, 30, 120));
    QVERIFY(stopProgram());
}

void TestDisplay::lostDisplayStillRecords_data()
{
    QTest::addColumn<bool>("diskFull"); // a file-size limit that leaves room for the header only
    QTest::newRow("the trial in progress goes to the file") << false;
    QTest::newRow("a row that cannot be written goes to standard error") << true;
}

void TestDisplay::lostDisplayStillRecords()
{
    QFETCH(bool, diskFull);
    // A server of its own, since this test kills it.
    OwnServer server(QStringLiteral("1100x760"), m_xwd, m_xdotool);
    QVERIFY(!server.display.isEmpty());

    QTemporaryDir dir;
    const QString results = dir.filePath("r.csv");
    QProcess program;
    program.setProcessEnvironment(server.env);
    const rlim_t limit = rlim_t(resultsHeader().size());
    if (diskFull)
        program.setChildProcessModifier([limit] {
            const rlimit small{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
    program.start(QStringLiteral(ZELQOR_PROGRAM), {"--results", results, "--participant", "P"});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(server.windowShown());
    server.keys({"Up", "Up", "Up"});
    QTest::qWait(500);

    server.xvfb.kill();
    server.xvfb.waitForFinished(5000);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains("the display was lost"), qPrintable(err));

    // The row as the file or standard error has it.
    const QByteArray file = readFileBytes(results);
    QByteArray csv = file;
    if (diskFull) {
        QCOMPARE(file, resultsHeader());
        QVERIFY2(err.contains("1 row(s) could not be written"), qPrintable(err));
        // The header and the one row, as printed; whatever else goes to standard error after
        // them (a sanitizer's or Qt's words at exit) is not part of it.
        const QByteArray bytes = err.toUtf8();
        const qsizetype at = bytes.indexOf(resultsHeader());
        QVERIFY(at >= 0);
        const qsizetype end = bytes.indexOf("\r\n", at + resultsHeader().size());
        QVERIFY(end >= 0);
        csv = bytes.mid(at, end + 2 - at);
    }
    QList<CsvRecord> rows;
    int errorLine = 0;
    QString error;
    QVERIFY2(parseCsv(csv, &rows, &errorLine, &error), qPrintable(error));
    QCOMPARE(rows.size(), 2);
    const QStringList &columns = rows[0].fields;
    auto cell = [&](const char *name) { return rows[1].fields.value(columns.indexOf(QLatin1String(name))); };
    QCOMPARE(cell("ended_by"), QStringLiteral("close"));
    QCOMPARE(cell("steps_up"), QStringLiteral("3"));
    QCOMPARE(cell("adjusted_size").toInt(), cell("start_size").toInt() + 3);
}

void TestDisplay::observerSeesOnlyTheFigures_data()
{
    QTest::addColumn<QSize>("screen"); // device pixels
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("separation"); // 0: the default
    QTest::newRow("1100 x 760, scale 1, default separation") << QSize(1100, 760) << 1 << 0;
    QTest::newRow("1280 x 1024, scale 2, odd separation") << QSize(1280, 1024) << 2 << 501;
}

void TestDisplay::observerSeesOnlyTheFigures()
{
    QFETCH(QSize, screen);
    QFETCH(int, scale);
    QFETCH(int, separation);
    OwnServer server(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), m_xwd, m_xdotool);
    QVERIFY(!server.display.isEmpty());
    server.env.insert("QT_SCALE_FACTOR", QString::number(scale));
    auto keys = [&](const QStringList &names) { server.keys(names, 80); };
    auto until = [&](const std::function<bool(const QImage &)> &condition) { return server.until(condition); };
    // The whole screen as it must be: white, and the two rasters where the placement rule puts
    // them (worked here by hand from the screen's centre and the separation).
    const int d = separation ? separation : 424;
    const QPoint testAt(screen.width() / 2 - d / 2 - 200, screen.height() / 2 - 200);
    const QPoint comparisonAt = testAt + QPoint(d, 0);
    auto expected = [&](int side) {
        QImage image(screen, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawImage(testAt, testFigure(184, 30, 120));
        painter.drawImage(comparisonAt, expectedRaster({squareOfSide(side)}, false));
        return image;
    };
    auto isWhite = [](const QImage &image) { return !image.isNull() && allWhite(image); };

    QTemporaryDir dir;
    const QString results = dir.filePath("r.csv");
    QProcess program;
    program.setProcessEnvironment(server.env);
    QStringList args{"--observer", "--results", results, "--iti-ms", "1500"};
    if (separation)
        args << "--separation-px" << QString::number(separation);
    program.start(QStringLiteral(ZELQOR_PROGRAM), args);
    QVERIFY(program.waitForStarted(10000));

    // The instruction first: text, and no figure.
    // (Until the display is up the screen is the server's black root window.)
    auto instructionShown = [&](const QImage &image) {
        return !image.isNull() && (image.pixel(0, 0) & 0xFFFFFF) == 0xFFFFFF && !allWhite(image);
    };
    QImage now = until(instructionShown);
    QVERIFY(instructionShown(now));
    QVERIFY(now != expected(10) && now != expected(60));
    keys({"space"});
    now = until([&](const QImage &image) { return image == expected(10) || image == expected(60); });
    const int start = now == expected(10) ? 10 : 60;
    if (now != expected(start)) {
        now.save(dir.filePath("observer-actual.png"));
        QFAIL(qPrintable("the screen never showed only the two figures; see " + dir.filePath("observer-actual.png")));
    }
    keys({"Up"});
    QCOMPARE(until([&](const QImage &image) { return image == expected(start + 1); }), expected(start + 1));

    // Space ends the trial: a blank screen, whose keys count for nothing, then the next start.
    keys({"space"});
    QVERIFY(isWhite(until(isWhite)));
    keys({"Up", "Down", "Down"});
    now = until([&](const QImage &image) { return image == expected(10) || image == expected(60); });
    QVERIFY2(now == expected(10) || now == expected(60), "the second trial did not show a starting size");
    const int secondStart = now == expected(10) ? 10 : 60;

    // Esc asks, another key goes back to the trial as it was, Esc Esc ends the session.
    keys({"Escape"});
    QVERIFY(!isWhite(until([&](const QImage &image) { return image != expected(secondStart); })));
    keys({"a"});
    QCOMPARE(until([&](const QImage &image) { return image == expected(secondStart); }), expected(secondStart));
    keys({"Escape", "Escape"});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);

    QList<CsvRecord> rows;
    int errorLine = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(results), &rows, &errorLine, &error));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(cellOf(rows, 1, "display"), QStringLiteral("observer"));
    QCOMPARE(cellOf(rows, 1, "ended_by"), QStringLiteral("next"));
    QCOMPARE(cellOf(rows, 1, "start_size"), QString::number(start));
    QCOMPARE(cellOf(rows, 1, "adjusted_size"), QString::number(start + 1));
    QCOMPARE(cellOf(rows, 1, "steps_up"), QStringLiteral("1"));
    QCOMPARE(cellOf(rows, 1, "scale_factor"), QString::number(scale));
    QCOMPARE(cellOf(rows, 2, "ended_by"), QStringLiteral("close"));
    QCOMPARE(cellOf(rows, 2, "start_size"), QString::number(secondStart));
    QCOMPARE(cellOf(rows, 2, "adjusted_size"), QString::number(secondStart));
    QCOMPARE(cellOf(rows, 2, "steps_up") + cellOf(rows, 2, "steps_down"), QStringLiteral("00"));
}

void TestDisplay::calibrationWithACard()
{
    OwnServer server(QStringLiteral("1100x760"), m_xwd, m_xdotool);
    QVERIFY(!server.display.isEmpty());
    QTemporaryDir config;
    server.env.insert("XDG_CONFIG_HOME", config.path());
    auto keys = [&](const QStringList &names) { server.keys(names); };
    // The outline's width on the screen: the black span of the middle row, below the instruction.
    auto outlineWidth = [](const QImage &image) {
        // Until the display is up the screen is the server's black root window.
        if (image.isNull() || (image.pixel(0, image.height() - 1) & 0xFFFFFF) != 0xFFFFFF)
            return -1;
        const int y = image.height() / 2;
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0) {
                left = left < 0 ? x : left;
                right = x;
            }
        return left < 0 ? -1 : right - left + 1;
    };
    // The card where the geometry puts it: centred, exactly the outline drawCard() gives.
    auto showsCard = [](const QImage &image, int width) {
        const CardOutline card = cardForWidth(width);
        const QPoint at((image.width() - card.width) / 2, (image.height() - card.height) / 2);
        return image.copy(QRect(at, QSize(card.width, card.height))) == drawCard(card);
    };
    auto until = [&](const std::function<bool(const QImage &)> &condition) { return server.until(condition); };

    QProcess program;
    program.setProcessEnvironment(server.env);
    program.start(QStringLiteral(ZELQOR_PROGRAM), {"--calibrate", "--viewing-distance-mm", "573"});
    QVERIFY(program.waitForStarted(10000));
    const QImage first = until([&](const QImage &image) { return outlineWidth(image) > 0; });
    const int width = outlineWidth(first);
    QVERIFY2(width > 40, qPrintable(QString::number(width)));
    if (!showsCard(first, width)) {
        first.save(QDir::temp().filePath("calibration-actual.png"));
        drawCard(cardForWidth(width)).save(QDir::temp().filePath("calibration-expected.png"));
        QFAIL(qPrintable("the outline is not the card's; see " + QDir::temp().filePath("calibration-actual.png")));
    }
    keys(QStringList(10, QStringLiteral("Up")));
    QVERIFY(showsCard(until([&](const QImage &image) { return outlineWidth(image) == width + 10; }), width + 10));
    keys({"shift+Down"});
    QVERIFY(showsCard(until([&](const QImage &image) { return outlineWidth(image) == width; }), width));
    keys(QStringList(10, QStringLiteral("Up")) + QStringList{"Return"});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    // Measured to 4 decimals: printed so, and kept and recorded as that number.
    const double measured = std::round((width + 10) / 85.60 * 1e4) / 1e4;
    const QString pxPerMm = QLocale::c().toString(measured, 'g', QLocale::FloatingPointShortest);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("card %1 px wide: %2 px/mm (%1 / 85.60)")
                              .arg(width + 10)
                              .arg(QLocale::c().toString(measured, 'f', 4))),
             qPrintable(out));
    QVERIFY2(QRegularExpression(QStringLiteral("^the system reports (\\d+\\.\\d{4}|no usable)"),
                                QRegularExpression::MultilineOption)
                 .match(out)
                 .hasMatch(),
             qPrintable(out));
    const QByteArray kept = readFileBytes(config.filePath("zelqor/screens.ini"));
    QVERIFY2(kept.contains("px_per_mm=" + pxPerMm.toUtf8() + "\nviewing_distance_mm=573\n"), kept.constData());

    // A later session on that screen records the measurement, and says where it came from.
    QTemporaryDir dir;
    program.start(QStringLiteral(ZELQOR_PROGRAM), {"--results", dir.filePath("r.csv")});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(server.windowShown());
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QVERIFY(
        QString::fromUtf8(program.readAllStandardError()).contains("px_per_mm " + pxPerMm + " from the calibration"));
    QList<CsvRecord> rows;
    int errorLine = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("r.csv")), &rows, &errorLine, &error));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(cellOf(rows, 1, "px_per_mm"), pxPerMm);
    QCOMPARE(cellOf(rows, 1, "viewing_distance_mm"), QStringLiteral("573"));
    // The command line still wins.
    program.start(QStringLiteral(ZELQOR_PROGRAM), {"--results", dir.filePath("s.csv"), "--px-per-mm", "4"});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(server.windowShown());
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QVERIFY(parseCsv(readFileBytes(dir.filePath("s.csv")), &rows, &errorLine, &error));
    QCOMPARE(cellOf(rows, 1, "px_per_mm"), QStringLiteral("4"));
}

void TestDisplay::observerRunsADesign()
{
    OwnServer server(QStringLiteral("1100x760"), m_xwd, m_xdotool);
    QVERIFY(!server.display.isEmpty());
    QTemporaryDir dir;
    server.env.insert("XDG_CONFIG_HOME", dir.path());
    auto shot = [&] { return server.shot(); };
    auto keys = [&](const QStringList &names) { server.keys(names); };
    auto until = [&](const std::function<bool(const QImage &)> &condition) { return server.until(condition); };
    // Where the test figure is: its centre square's outline, 30 pixels wide, left or right.
    const QPoint left(1100 / 2 - 212 - 200, 760 / 2 - 200), right = left + QPoint(424, 0);
    auto testFigureAt = [&](const QImage &image, QPoint at) {
        return !image.isNull() && image.copy(QRect(at, QSize(400, 400))) == testFigure(184, 30, 120);
    };
    auto trialShown = [&](const QImage &image) { return testFigureAt(image, left) || testFigureAt(image, right); };
    auto whiteScreen = [](const QImage &image) { return !image.isNull() && allWhite(image); };

    // Two conditions, two blocks: "near" with the test on the left, "far" on the right.
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), "condition,test_side,inducing_side,start_1,start_2,repeats,"
                                                  "test_position\nnear,30,120,10,60,1,left\n"
                                                  "far,30,120,10,60,1,right\n"));
    QProcess program;
    program.setProcessEnvironment(server.env);
    program.start(QStringLiteral(ZELQOR_PROGRAM),
                  {"--observer", "--design", dir.filePath("d.csv"), "--blocks", "2", "--seed", "5", "--iti-ms", "300",
                   "--results", dir.filePath("r.csv")});
    QVERIFY(program.waitForStarted(10000));
    until([&](const QImage &image) { return !image.isNull() && (image.pixel(0, 0) & 0xFFFFFF) == 0xFFFFFF; });
    keys({"space"});
    QStringList sides;
    for (int trial = 1; trial <= 4; ++trial) {
        // A block's second trial is the other condition, on the other side: waiting for that side
        // cannot take the trial just ended, still on the screen, for the next one.
        const bool blockStarts = trial % 2 == 1;
        const auto shown = [&](const QImage &image) {
            return blockStarts ? trialShown(image) : testFigureAt(image, sides.last() == u"left" ? right : left);
        };
        const QImage now = until(shown);
        QVERIFY2(shown(now), qPrintable(QStringLiteral("trial %1 never showed its figures").arg(trial)));
        sides << (testFigureAt(now, left) ? QStringLiteral("left") : QStringLiteral("right"));
        keys({"Up", "Up", "space"});
        if (trial == 2) {
            // The break between the blocks: text, no figure, until Space.
            const QImage pause = until([&](const QImage &image) { return !whiteScreen(image) && !trialShown(image); });
            QVERIFY(!whiteScreen(pause) && !trialShown(pause));
            // A key in the break's first second does nothing: a key pressed twice at the block's
            // end cannot skip the break.
            keys({"space"});
            QTest::qWait(400);
            QVERIFY(!trialShown(shot()) && !whiteScreen(shot()));
            QTest::qWait(800);
            keys({"space"});
        }
    }
    // The end: text until any key, then the program is done.
    QVERIFY(!trialShown(until([&](const QImage &image) { return !whiteScreen(image) && !trialShown(image); })));
    keys({"a"});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);

    QList<CsvRecord> rows;
    int errorLine = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("r.csv")), &rows, &errorLine, &error));
    QCOMPARE(rows.size(), 5);
    QStringList recorded;
    for (int k = 1; k <= 4; ++k) {
        recorded << cellOf(rows, k, "condition") + u':' + cellOf(rows, k, "block") + u':' +
                        cellOf(rows, k, "test_position");
        QCOMPARE(cellOf(rows, k, "steps_up"), QStringLiteral("2"));
        QCOMPARE(cellOf(rows, k, "display"), QStringLiteral("observer"));
    }
    // Each block holds each condition once, and the screen showed each trial's test where its
    // condition puts it.
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(recorded[k].section(u':', 1, 1), QString::number(k < 2 ? 1 : 2));
        QCOMPARE(recorded[k].section(u':', 2, 2), sides[k]);
        QCOMPARE(recorded[k].section(u':', 0, 0), sides[k] == u"left" ? QStringLiteral("near") : QStringLiteral("far"));
    }
    QVERIFY(recorded[0].section(u':', 0, 0) != recorded[1].section(u':', 0, 0));
    QVERIFY(recorded[2].section(u':', 0, 0) != recorded[3].section(u':', 0, 0));
    // Only the trial after the break records one, at least the blank screen and the break's
    // deaf first second long.
    for (int k : {1, 2, 4})
        QCOMPARE(cellOf(rows, k, "break_ms"), QString());
    QVERIFY2(cellOf(rows, 3, "break_ms").toInt() >= 300 + 1000, qPrintable(cellOf(rows, 3, "break_ms")));
}

void TestDisplay::quickPressesAreEachOneStep_data()
{
    // xdotool waits half its delay after each press and after each release.
    QTest::addColumn<int>("gapMs");
    QTest::newRow("20 ms between a release and the next press") << 20;
    QTest::newRow("40 ms") << 40;
    QTest::newRow("70 ms") << 70;
}

void TestDisplay::quickPressesAreEachOneStep()
{
    // With the program's own key repeat, a press that the X server did not make by repeating is
    // one step, however soon it follows the release before it: twenty presses, twenty steps.
    QFETCH(int, gapMs);
    OwnServer server(QStringLiteral("1100x760"), m_xwd, m_xdotool);
    QVERIFY(!server.display.isEmpty());
    QTemporaryDir dir;
    server.env.insert("XDG_CONFIG_HOME", dir.path());
    QProcess program;
    program.setProcessEnvironment(server.env);
    program.start(QStringLiteral(ZELQOR_PROGRAM),
                  {"--observer", "--key-repeat", "500,100", "--seed", "1", "--results", dir.filePath("r.csv")});
    QVERIFY(program.waitForStarted(10000));
    const QImage ready =
        server.until([](const QImage &image) { return !image.isNull() && (image.pixel(0, 0) & 0xFFFFFF) == 0xFFFFFF; });
    QVERIFY(!ready.isNull());
    server.keys({"space"});
    QTest::qWait(300);
    QStringList ups;
    for (int k = 0; k < 20; ++k)
        ups << QStringLiteral("Up");
    server.keys(ups, 2 * gapMs);
    QTest::qWait(700); // past any hold's grace and the repeat's delay
    server.keys({"Return"});
    QTest::qWait(800);
    server.keys({"Escape", "Escape"});
    QVERIFY(program.waitForFinished(20000));
    const QList<CsvRecord> rows = readRecords(dir.filePath("r.csv"));
    QVERIFY(rows.size() >= 2);
    QCOMPARE(cellOf(rows, 1, "steps_up"), QStringLiteral("20"));
    QCOMPARE(cellOf(rows, 1, "adjusted_size").toInt() - cellOf(rows, 1, "start_size").toInt(), 20);
}

void TestDisplay::observerRunsForcedChoice()
{
    // A design of adjustment, constant-stimuli and staircase conditions on the observer's display:
    // a forced-choice trial shows both figures at the trial's side and takes ← or →; the rows
    // record the side measured on the screen, the answer and the track.
    OwnServer server(QStringLiteral("1100x760"), m_xwd, m_xdotool);
    QVERIFY(!server.display.isEmpty());
    QTemporaryDir dir;
    server.env.insert("XDG_CONFIG_HOME", dir.path());
    QVERIFY(writeFileBytes(dir.filePath("d.csv"),
                           "condition,method,test_side,inducing_side,start_1,start_2,repeats,levels,steps\n"
                           "adj,adjustment,30,120,10,60,1,,\n"
                           "con,constant,30,120,,,1,26 34,\n"
                           "sta,staircase,30,120,40,20,1,,4 2\n"));
    QProcess program;
    program.setProcessEnvironment(server.env);
    program.start(QStringLiteral(ZELQOR_PROGRAM), {"--observer", "--design", dir.filePath("d.csv"), "--seed", "3",
                                                   "--iti-ms", "1500", "--results", dir.filePath("r.csv")});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(
        !server.until([](const QImage &image) { return !image.isNull() && (image.pixel(0, 0) & 0xFFFFFF) == 0xFFFFFF; })
             .isNull());
    server.keys({"space"});
    // Where the comparison's middle is: right of the test figure's place.
    const QPoint comparisonCentre(1100 / 2 + 212, 760 / 2);
    const QPoint testAt(1100 / 2 - 212 - 200, 760 / 2 - 200);
    QStringList shownSides;
    for (int trial = 1; trial <= 5; ++trial) {
        const QImage now = server.until([&](const QImage &image) {
            return !image.isNull() && image.copy(QRect(testAt, QSize(400, 400))) == testFigure(184, 30, 120);
        });
        QVERIFY2(!now.isNull() && now.copy(QRect(testAt, QSize(400, 400))) == testFigure(184, 30, 120),
                 qPrintable(QStringLiteral("trial %1 never showed").arg(trial)));
        // The comparison is a hollow square: across the figure's middle row its two sides stand
        // as many pixels apart as its side is long (as the window's figure tests read it).
        int left = -1, right = -1;
        for (int x = comparisonCentre.x() - 200; x < comparisonCentre.x() + 200; ++x)
            if ((now.pixel(x, comparisonCentre.y()) & 0xFFFFFF) == 0) {
                if (left < 0)
                    left = x;
                right = x;
            }
        shownSides << QString::number(left < 0 ? 0 : right - left);
        // Arrows answer a forced choice; Up/Enter are ignored there, and end an adjustment.
        server.keys({"Right", "Up", "Return"});
        if (trial < 5)
            QVERIFY(allWhite(server.until([](const QImage &image) { return !image.isNull() && allWhite(image); })));
    }
    // The end, which the last trial's Up (after its answer) has already closed, as any key does.
    if (program.state() != QProcess::NotRunning) {
        server.keys({"a"});
        QVERIFY(program.waitForFinished(20000));
    }
    QCOMPARE(program.exitCode(), 0);
    const QList<CsvRecord> rows = readRecords(dir.filePath("r.csv"));
    QCOMPARE(rows.size(), 6);
    for (int k = 1; k <= 5; ++k) {
        const QString method = cellOf(rows, k, "method");
        if (method == u"adjustment") {
            // Right did nothing, Up stepped, Return ended.
            QCOMPARE(cellOf(rows, k, "steps_up"), QStringLiteral("1"));
            QCOMPARE(cellOf(rows, k, "response"), QString());
            continue;
        }
        // Right answered: the comparison (on the right) looks larger; the Up and Return that
        // followed went to the blank screen and counted for nothing.
        QCOMPARE(cellOf(rows, k, "response"), QStringLiteral("right"));
        QCOMPARE(cellOf(rows, k, "comparison_larger"), QStringLiteral("1"));
        QCOMPARE(cellOf(rows, k, "steps_up"), QStringLiteral("0"));
        QCOMPARE(cellOf(rows, k, "comparison_size"), shownSides[k - 1]);
        QCOMPARE(cellOf(rows, k, "track").isEmpty(), method != u"staircase");
    }
    // The staircase's tracks start at 40 and 20.
    QStringList starts;
    for (int k = 1; k <= 5; ++k)
        if (cellOf(rows, k, "method") == u"staircase")
            starts << cellOf(rows, k, "track") + u':' + cellOf(rows, k, "comparison_size");
    std::sort(starts.begin(), starts.end());
    QCOMPARE(starts, (QStringList{"1:40", "2:20"}));
}

void TestDisplay::studyRunsFromTheDialog()
{
    // The worked study folder as an experimenter runs it: the program started with the study
    // alone, the ID typed into the dialog and Enter, the observer's keys; the progress view on the
    // second screen. A second participant gets the next cell; a known ID is asked about.
    QTemporaryDir dir;
    const QString study = dir.filePath("study");
    QVERIFY(QDir().mkpath(study));
    for (const char *name : {"study.ini", "design.csv", "instructions.txt"})
        QVERIFY(QFile::copy(QStringLiteral(ZELQOR_STUDY_EXAMPLE "/") + name, study + u'/' + name));
    QProcessEnvironment env = displayEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_SCALE_FACTOR");
    env.insert("XDG_CONFIG_HOME", dir.path());
    const QString title = QStringLiteral("実験の開始");
    auto visible = [&](const QString &name) {
        return xdotool({"search", "--onlyvisible", "--name", name}).split(u'\n', Qt::SkipEmptyParts).size();
    };
    auto waitFor = [&](const std::function<bool()> &condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 20000)
            QTest::qWait(100);
        return condition();
    };
    // One block of the study (the command line wins over the file): 2 practice and 8 trials.
    auto session = [&](const QString &id, int trials, QProcess &program, QString *said) {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(ZELQOR_PROGRAM), {"--study", study + "/study.ini", "--blocks", "1"});
        if (!program.waitForStarted(10000) || !waitFor([&] { return visible(title) == 1; }))
            return false;
        QTest::qWait(300);
        xdotool({"type", "--delay", "60", id});
        xdotool({"key", "Return"});
        if (!waitFor([&] {
                program.waitForReadyRead(50);
                *said += QString::fromLocal8Bit(program.readAll());
                return said->contains("recording to");
            }))
            return false;
        QTest::qWait(800);
        xdotool({"key", "space"});
        for (int k = 1; k <= trials; ++k) {
            QTest::qWait(700); // the blank screen between trials takes no key
            xdotool({"key", "Up", "Return"});
            const QString line = QStringLiteral("trial %1 of 10:").arg(k);
            if (!waitFor([&] {
                    program.waitForReadyRead(50);
                    *said += QString::fromLocal8Bit(program.readAll());
                    return said->contains(line);
                }))
                return false;
        }
        return true;
    };
    auto rows = [&](const QString &id) {
        const QStringList files = QDir(study + "/data").entryList({id + "_1_*.csv"}, QDir::Files);
        return files.size() == 1 ? readRecords(study + "/data/" + files.first()) : QList<CsvRecord>();
    };

    // P01 runs the whole session, with the progress view on the other screen.
    {
        QProcess program;
        QString said;
        QVERIFY2(session("P01", 10, program, &said), qPrintable(said));
        QCOMPARE(visible("進行状況"), 1);
        QTest::qWait(300);
        xdotool({"key", "a"}); // the end: any key closes
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        const QList<CsvRecord> recorded = rows("P01");
        QCOMPARE(recorded.size(), 11);
        QSet<QString> conditions;
        for (qsizetype k = 1; k < recorded.size(); ++k) {
            QCOMPARE(cellOf(recorded, k, "participant"), QStringLiteral("P01"));
            QCOMPARE(cellOf(recorded, k, "session"), QStringLiteral("1"));
            QCOMPARE(cellOf(recorded, k, "trial"), QString::number(k));
            QCOMPARE(cellOf(recorded, k, "practice"), k <= 2 ? QStringLiteral("1") : QStringLiteral("0"));
            QCOMPARE(cellOf(recorded, k, "display"), QStringLiteral("observer"));
            QCOMPARE(cellOf(recorded, k, "counterbalance_cell"), QStringLiteral("1"));
            QCOMPARE(cellOf(recorded, k, "test_position"), QStringLiteral("left"));
            QCOMPARE(cellOf(recorded, k, "steps_up"), QStringLiteral("1"));
            QCOMPARE(cellOf(recorded, k, "ended_by"), QStringLiteral("next"));
            if (k > 2)
                conditions << cellOf(recorded, k, "condition");
        }
        QCOMPARE(conditions.size(), 4);
    }
    // P02, the next to start, gets cell 2: the test on the right. Esc Esc ends the session early.
    {
        QProcess program;
        QString said;
        QVERIFY2(session("P02", 1, program, &said), qPrintable(said));
        QTest::qWait(700);
        xdotool({"key", "Escape"});
        QTest::qWait(300);
        xdotool({"key", "Escape"});
        QVERIFY(program.waitForFinished(20000));
        const QList<CsvRecord> recorded = rows("P02");
        QCOMPARE(recorded.size(), 3);
        for (qsizetype k = 1; k < recorded.size(); ++k) {
            QCOMPARE(cellOf(recorded, k, "counterbalance_cell"), QStringLiteral("2"));
            QCOMPARE(cellOf(recorded, k, "test_position"), QStringLiteral("right"));
        }
        QCOMPARE(cellOf(recorded, 2, "ended_by"), QStringLiteral("close"));
    }
    // P01 again: the dialog asks whether this is the same person; Enter goes back to the ID, Esc
    // leaves, and nothing is recorded.
    {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ZELQOR_PROGRAM), {"--study", study + "/study.ini"});
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(waitFor([&] { return visible(title) == 1; }));
        QTest::qWait(300);
        xdotool({"type", "--delay", "60", "P01"});
        xdotool({"key", "Return"});
        QVERIFY2(waitFor([&] { return visible(title) == 2; }), "no question for a known ID");
        xdotool({"key", "Return"});
        QVERIFY(waitFor([&] { return visible(title) == 1; }));
        // Once the box has gone, Esc in the dialog leaves it. (The keyboard's focus is given back to
        // the dialog by hand: without a window manager a closed window can leave it nowhere.)
        QTest::qWait(500);
        const QString dialog = xdotool({"search", "--onlyvisible", "--name", title}).split(u'\n').first();
        xdotool({"windowfocus", "--sync", dialog});
        xdotool({"key", "Escape"});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(QDir(study + "/data").entryList({"P01_*.csv"}, QDir::Files).size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
