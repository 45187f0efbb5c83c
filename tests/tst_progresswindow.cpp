// The experimenter's progress view on the offscreen platform: what it shows of a session's
// progress in either language, its clock ticking from the loop, keys that change nothing, and
// its one button that ends the session.
#include "app/progresswindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

// Builds a ProgressWindow from two callbacks, one that supplies a SessionProgress and one that
// ends the session, and reads the outcome back from its child widgets by object name. One test
// takes rows of progress and expected label texts, then alters the progress while the window is
// showing and waits for the time label to follow. The other sends keys, a close request and a
// click, and counts the calls of the end callback. Declaring the metatype lets SessionProgress
// travel in a data column.
Q_DECLARE_METATYPE(SessionProgress)

namespace {

SessionProgress adjusting()
{
    SessionProgress p;
    p.participant = QStringLiteral("P07");
    p.trial = 5;
    p.inProgress = true;
    p.planned = 18;
    p.block = 2;
    p.blocks = 2;
    p.elapsedMs = 65 * 1000 + 400;
    // The 18 − 5 = 13 trials left, at 6,500 ms each, make 84,500 ms, which the rows expect as
    // 1:24: the half second is dropped, not rounded up. In the same way 65,400 ms elapsed read
    // 1:05.
    p.remainingMs = 13 * 6500;
    TrialRecord last;
    last.startSize = 60;
    last.adjustedSize = 33;
    p.last = last;
    return p;
}

QString labelText(const QWidget &w, const char *name)
{
    const auto *label = w.findChild<QLabel *>(QLatin1String(name));
    // A missing label yields a text such as "(no time)" instead of a null dereference, so a
    // changed object name appears as a readable difference in the comparison.
    return label ? label->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

} // namespace

class TestProgressWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsTheProgress_data();
    void showsTheProgress();
    void onlyTheButtonEndsTheSession();
};

void TestProgressWindow::showsTheProgress_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<SessionProgress>("progress");
    QTest::addColumn<QStringList>("shown"); // participant, trial, block, time, last, warning

    QTest::newRow("adjustment, in Japanese") << false << adjusting() << QStringList{"参加者: P07",
                                                                                    "試行 5 / 18",
                                                                                    "ブロック 2 / 2",
                                                                                    "経過 1:05　残り約 1:24",
                                                                                    "前の試行: 初期値 60 → 調整 33",
                                                                                    ""};
    QTest::newRow("adjustment, in English") << true << adjusting()
                                            << QStringList{"Participant: P07",
                                                           "Trial 5 of 18",
                                                           "Block 2 of 2",
                                                           "Elapsed 1:05, about 1:24 left",
                                                           "Last trial: from 60, adjusted to 33",
                                                           ""};
    // Fields not set here keep their defaults, and the row relies on them: trial 0, no time
    // elapsed, no last trial. With practice set, the block line is expected to hold "Practice
    // trial" in place of block numbers.
    SessionProgress first;
    first.participant = QStringLiteral("P01");
    first.planned = 18;
    first.practice = true;
    first.remainingMs = 18 * 6500;
    QTest::newRow("before the first trial")
        << true << first << QStringList{"Participant: P01",     "Trial 0 of 18",
                                        "Practice trial",       "Elapsed 0:00, about 1:57 left",
                                        "Last trial: none yet", ""};
    SessionProgress failed = adjusting();
    // adjustedSize is still 33 from adjusting(), so the row also checks that a comparison, once
    // set, decides the wording of the last trial.
    failed.last->comparisonSize = 34;
    failed.last->comparisonLarger = false;
    failed.warning = SessionProgress::Warning::WriteFailed;
    failed.warningDetail = QStringLiteral("No space left on device");
    QTest::newRow("a forced choice and a failed write")
        << true << failed
        << QStringList{"Participant: P07",
                       "Trial 5 of 18",
                       "Block 2 of 2",
                       "Elapsed 1:05, about 1:24 left",
                       "Last trial: comparison 34 judged smaller",
                       "Warning: the row could not be written (No space left on device); it is kept and written "
                       "with the next trial"};
    SessionProgress recovered = failed;
    // Without a planned count the trial line loses its total, and without a remaining time a dash
    // takes its place. The forced choice is carried over from the row before.
    recovered.planned.reset();
    recovered.remainingMs.reset();
    recovered.warning = SessionProgress::Warning::Recovered;
    recovered.warningDetail = QStringLiteral("data/P07-recovered.csv");
    QTest::newRow("open-ended, the file recovered, in Japanese")
        << false << recovered
        << QStringList{"参加者: P07",
                       "試行 5",
                       "ブロック 2 / 2",
                       "経過 1:05　残り約 -",
                       "前の試行: 比較刺激 34 を小さいと回答",
                       "警告: 記録ファイルが失われたため、すべての行を data/P07-recovered.csv に記録しています"};
}

void TestProgressWindow::showsTheProgress()
{
    QFETCH(bool, english);
    QFETCH(SessionProgress, progress);
    QFETCH(QStringList, shown);
    QTranslator translator;
    if (english) {
        // Installed before the window is built, so that texts looked up during construction are
        // translated too.
        QVERIFY(translator.load(QStringLiteral(":/i18n/zelqor_en.qm")));
        QCoreApplication::installTranslator(&translator);
    }
    // The lambda holds the progress by reference, so the change made further down reaches the
    // window when it next asks. A captured copy would freeze the clock.
    ProgressWindow window([&progress] { return progress; }, [] {});
    window.show();
    QStringList got;
    for (const char *name : {"participant", "trial", "block", "time", "last", "warning"})
        got << labelText(window, name);
    QCOMPARE(got, shown);
    // The clock ticks from the loop's progress, without a trial ending.
    const QString before = labelText(window, "time");
    progress.elapsedMs += 60 * 1000;
    // QTRY keeps the event loop running while it waits; without that no timer could fire.
    QTRY_VERIFY_WITH_TIMEOUT(labelText(window, "time") != before, 3000);
    if (english)
        QCoreApplication::removeTranslator(&translator);
}

void TestProgressWindow::onlyTheButtonEndsTheSession()
{
    int ends = 0;
    ProgressWindow window([] { return adjusting(); }, [&ends] { ++ends; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_E, Qt::Key_Up})
        QTest::keyClick(&window, key);
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    // close() returns false when the widget ignores its close event.
    QVERIFY(!window.close()); // the window manager's close leaves it: the session goes on
    QCOMPARE(ends, 0);
    auto *end = window.findChild<QPushButton *>(QStringLiteral("endButton"));
    QVERIFY(end);
    // A button that takes no focus cannot be pressed with Space or Return.
    QCOMPARE(end->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(end, Qt::LeftButton);
    QCOMPARE(ends, 1);
    // It closes with the session's display, so that the program ends with it.
    QWidget display;
    window.closeWith(&display);
    display.show();
    display.close();
    QTRY_VERIFY(!window.isVisible());
}

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
