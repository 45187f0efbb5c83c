// The built program in a real X server, used as a person would: keys and mouse through XTEST
// (xdotool), the screen read back with xwd. Starts its own Xvfb on a free display.
#include "expectedraster.h"
#include "testsupport.h"

#include "core/csv.h"
#include "core/results.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

namespace {

// Where the window's client area and its controls are on the screen: no window manager runs,
// so the client area stands where the window asked to be.
const QPoint kClient(4, 13);
const QPoint kTestPanel = kClient + QPoint(88, 56);
const QPoint kComparisonPanel = kClient + QPoint(512, 56);
const QPoint kUpButton = kClient + QPoint(532 + 73 - 8, 616 + 9);
const QPoint kDownButton = kClient + QPoint(532 + 73 - 8, 616 + 37 - 9);

// Reads an xwd dump of a TrueColor screen.
QImage parseXwd(const QByteArray &data)
{
    if (data.size() < 100)
        return {};
    auto field = [&](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16), ncolors = field(19);
    // Pixels are packed in bits_per_pixel; rows may carry padding beyond that.
    const quint32 bytesPerPixel = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || bytesPerLine < bytesPerPixel * width)
        return {};
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(ncolors) * 12;
    if (data.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};
    auto channel = [](quint32 value, quint32 mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((value >> shift) & 0xFF);
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const char *line = data.constData() + pixels + qsizetype(y) * bytesPerLine;
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = reinterpret_cast<const uchar *>(line) + bytesPerPixel * x;
            quint32 v = 0;
            for (quint32 b = 0; b < bytesPerPixel; ++b)
                v |= quint32(p[b]) << (8 * (byteOrder == 0 ? b : bytesPerPixel - 1 - b));
            image.setPixel(int(x), int(y), qRgb(channel(v, redMask), channel(v, greenMask), channel(v, blueMask)));
        }
    }
    return image;
}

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

} // namespace

class TestDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void experimentOnARealScreen();

private:
    QProcessEnvironment displayEnvironment() const;
    QByteArray run(const QString &program, const QStringList &args);
    QString xdotool(const QStringList &args) { return QString::fromLocal8Bit(run(m_xdotool, args)); }
    QImage screen() { return parseXwd(run(m_xwd, {"-root", "-silent"})); }
    QImage panelAt(const QImage &shot, QPoint topLeft) { return shot.copy(QRect(topLeft, QSize(400, 400))); }
    // The comparison value as the screen shows it: the square's side in row 200, -1 if unreadable.
    int shownComparison(const QImage &shot);
    // Takes screenshots until one satisfies the condition or the time is up; returns the last.
    QImage waitForScreen(const std::function<bool(const QImage &)> &condition, int timeoutMs = 5000);
    bool waitForComparison(int side)
    {
        return shownComparison(waitForScreen([&](const QImage &shot) { return shownComparison(shot) == side; })) ==
               side;
    }

    QString m_xdotool, m_xwd;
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
    if (xvfb.isEmpty() || m_xdotool.isEmpty() || m_xwd.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("Xvfb, xdotool and xwd must be installed (scripts/install-deps.sh)");
        QSKIP("Xvfb, xdotool or xwd missing");
    }
    // -displayfd 1: the server picks a free display and writes its number to our pipe.
    m_xvfb.start(xvfb, {"-displayfd", "1", "-screen", "0", "1100x760x24", "-nolisten", "tcp", "-noreset"});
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
    const QImage panel = panelAt(shot, kComparisonPanel);
    QList<int> black;
    for (int x = 1; x < 399; ++x)
        if ((panel.pixel(x, 200) & 0xFFFFFF) == 0)
            black << x;
    return black.size() == 2 ? black[1] - black[0] : -1;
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

void TestDisplay::experimentOnARealScreen()
{
    QProcessEnvironment env = displayEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_SCALE_FACTOR");
    m_program.setProcessEnvironment(env);
    m_program.setWorkingDirectory(m_workDir.path());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(ZELQOR_PROGRAM), {"--results", "results.csv"});
    QVERIFY(m_program.waitForStarted(10000));

    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "Zelqor"}).split('\n').first();
    QVERIFY2(!window.isEmpty(), "the window did not appear");
    xdotool({"windowfocus", "--sync", window});

    // The client area's place and size.
    const QString geometry = xdotool({"getwindowgeometry", window});
    QVERIFY2(geometry.contains("Position: 4,13"), qPrintable(geometry));
    QVERIFY2(geometry.contains("Geometry: 1008x698"), qPrintable(geometry));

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
    const int afterHold = shownComparison(screen());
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
    const int adjusted = resultsColumns().indexOf("adjusted_size");
    const int testSide = resultsColumns().indexOf("test_side");
    const int endedBy = resultsColumns().indexOf("ended_by");
    QCOMPARE(rows[1].fields[adjusted], QString::number(afterHold));
    QCOMPARE(rows[1].fields[testSide], QStringLiteral("30"));
    QCOMPARE(rows[1].fields[endedBy], QStringLiteral("next"));
    QCOMPARE(rows[2].fields[adjusted], QString::number(next + 1));
    QCOMPARE(rows[2].fields[testSide], QStringLiteral("40"));
    QCOMPARE(rows[2].fields[endedBy], QStringLiteral("close"));
}

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
