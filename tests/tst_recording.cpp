// Recording through the real window: scripted starts, an injected clock and scripted key presses,
// spin-button clicks, typing and pastes give exactly the rows expected, byte for byte. Also what
// a failing write does in a session and how a planned session ends.
#include "app/spinedit.h"
#include "apptesting.h"
#include "testsupport.h"

#include "record/csv.h"
#include "record/results.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeZone>

// Checks the results file and the messages that a session leaves behind, by operating the real
// window and then reading both back. Most tests take a window, an open results file and a
// temporary folder from record(), set the script's clock, operate the fields and buttons, and
// compare the CSV, the notice in Label32 and the texts of the message boxes. The clock stands
// still unless a test sets it, so nowMs has to be set before the action it is to time. The file
// name and design tests build their own setup, because record() fixes the name and takes no
// design.
class TestRecording : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with rows() by the _data suffix and runs rows() once for each row added
    // here.
    void rows_data();
    void rows();
    void failedWriteShowsTheBoxAndKeepsTheRow();
    void noticeSaysWhereItRecords();
    void deletedFileIsRecoveredAndTheBoxSaysWhere();
    void longFileNameIsElidedInsideTheWindow();
    void plannedSessionEndsAfterItsTrials();
    void designRunsThroughTheWindow();

private:
    // The order of the members matters: they are destroyed from the last to the first, so the
    // window goes before the results file it points to, and the file before the folder that holds
    // it.
    struct Recording
    {
        QTemporaryDir dir;
        ResultsFile file;
        std::unique_ptr<WindowFixture> w;
        QString path() const { return dir.filePath(QStringLiteral("results.csv")); }
    };
    // A window recording to a fresh file in a temporary folder.
    static std::unique_ptr<Recording> record(QList<int> choices, const QString &participant, std::optional<int> session,
                                             std::optional<int> trials = {});
};

// Builds the parts in the order they depend on each other: folder, open file, then the window with
// a pointer to that file. The choices pick the starting size of the trials, 0 the first and 1 the
// second; without a number of trials no planned end is set.
std::unique_ptr<TestRecording::Recording> TestRecording::record(QList<int> choices, const QString &participant,
                                                                std::optional<int> session, std::optional<int> trials)
{
    // On the heap from the start, so that the address of the file given to the window stays good
    // when the recording is handed to the caller.
    auto r = std::make_unique<Recording>();
    QString error;
    // QVERIFY returns without a value and cannot stand in a function that returns one, so a file
    // that does not open ends the whole run here.
    if (!r->file.open(r->path(), &error))
        qFatal("cannot open %s", qPrintable(error));
    SessionSetup setup;
    setup.run.participant = participant;
    setup.run.session = session;
    // A fixed time in a fixed zone of 9 * 3600 s east of UTC, so the rows read
    // 2026-12-16T08:59:58.500+09:00 whatever the machine's own zone is.
    setup.run.runStarted = QDateTime(QDate(2026, 12, 16), QTime(8, 59, 58, 500), QTimeZone(9 * 3600));
    setup.run.version = QStringLiteral("test");
    setup.results = &r->file;
    setup.trials = trials;
    r->w = std::make_unique<WindowFixture>(std::move(choices), std::move(setup));
    return r;
}

void TestRecording::rows_data()
{
    QTest::addColumn<QString>("participant");
    QTest::addColumn<int>("session"); // 0: not given
    // One starting size per trial: the first is used when the window opens, the others one at each
    // N.
    QTest::addColumn<QList<int>>("choices");
    // Actions, space-separated: @MS sets the clock; U and D press the arrow keys; u and d click
    // the spin buttons; T:text types; P:text pastes; F13:text sets the second starting size;
    // N clicks Next trial; C closes the window.
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QByteArray>("expected"); // the rows after the header

    // First trial: from 60, U U D u gives 61, 62, 61, 62, which is 32 above the test side of 30;
    // three steps up, one down, two reversals. Its changes run from 800 to 1100 ms. The second
    // trial starts at 5000 on the clock, so D at 5200 is its change at 200 ms and the close at
    // 6000 makes it 1000 ms long. The participant holds a comma, quotes and a line break, so the
    // cell is quoted and its quotes doubled.
    QTest::newRow("keys and spin buttons over two trials, quoted participant")
        << QStringLiteral("a,\"b\"\nテスト") << 0 << QList<int>{1, 0}
        << "@800 U @900 U @1000 D @1100 u @5000 N @5200 D @6000 C"
        << QByteArray(
               "\"a,\"\"b\"\"\nテスト\",,2026-12-16T08:59:58.500+09:00,1,2026-12-16T09:00:00.000+09:00,2,60,"
               "30,120,62,32,5000,800,1100,3,1,2,0,next,4242,1,,,test,window,,1,0,left,,,,,,,,,0,adjustment\r\n"
               "\"a,\"\"b\"\"\nテスト\",,2026-12-16T08:59:58.500+09:00,2,2026-12-16T09:00:05.000+09:00,1,10,"
               "30,120,9,-21,1000,200,200,0,1,0,0,close,4242,1,,,test,window,,1,0,left,,,,,,,,,0,adjustment\r\n");
    // The two digits replace the 10 and make 45, 15 above 30; they set the change times 1000 and
    // 1500 but count as one typed entry. N writes that row, then the next start would take the
    // second size, now "abc", and fails, so the close at 4000 adds no row.
    QTest::newRow("typed value, then a start that fails records nothing more")
        << QStringLiteral("被験者01") << 3 << QList<int>{0, 1} << "@1000 T:4 @1500 T:5 F13:abc @3000 N @4000 C"
        << QByteArray("被験者01,3,2026-12-16T08:59:58.500+09:00,1,2026-12-16T09:00:00.000+09:00,1,10,30,120,45,15,"
                      "3000,1000,1500,0,0,0,1,next,4242,1,,,test,window,,1,0,left,,,,,,,,,0,adjustment\r\n");
    // The click at 700 makes 9, then the paste at 2500 leaves no valid size: both the size and its
    // difference from the test side are empty, while the paste still counts as an entry and as the
    // last change.
    QTest::newRow("a paste that is not an integer leaves the size empty")
        << QStringLiteral("P") << 1 << QList<int>{0} << "@700 d @2500 P:1e3 @2600 C"
        << QByteArray("P,1,2026-12-16T08:59:58.500+09:00,1,2026-12-16T09:00:00.000+09:00,1,10,30,120,,,2600,700,"
                      "2500,0,1,0,1,close,4242,1,,,test,window,,1,0,left,,,,,,,,,0,adjustment\r\n");
    // The size stays at its start of 60, so the difference is 30 and only the two change times are
    // empty. The empty participant and the session 0 give the two empty cells in front.
    QTest::newRow("a trial closed untouched has no change times")
        << QString() << 0 << QList<int>{1} << "@1234 C"
        << QByteArray(",,2026-12-16T08:59:58.500+09:00,1,2026-12-16T09:00:00.000+09:00,2,60,30,120,60,30,1234,,,0,0,"
                      "0,0,close,4242,1,,,test,window,,1,0,left,,,,,,,,,0,adjustment\r\n");
}

void TestRecording::rows()
{
    QFETCH(QString, participant);
    QFETCH(int, session);
    QFETCH(QList<int>, choices);
    QFETCH(QString, actions);
    QFETCH(QByteArray, expected);

    // Only the first choice is scripted now; the later ones are handed over at their N, so a start
    // happens only with the choice meant for it.
    auto r = record(choices.mid(0, 1), participant, session ? std::optional<int>(session) : std::nullopt);
    WindowFixture &w = *r->w;
    QVERIFY(w.showAndActivate());
    QList<int> later = choices.mid(1);
    for (const QString &action : actions.split(u' ')) {
        // Everything after the first colon, so a text may itself hold colons but no spaces, which
        // separate the actions. Empty for actions without a colon.
        const QString arg = action.section(u':', 1);
        if (action.startsWith(u'@'))
            w.script->nowMs = action.mid(1).toLongLong();
        else if (action == u"U")
            QTest::keyClick(w.adjustment(), Qt::Key_Up);
        else if (action == u"D")
            QTest::keyClick(w.adjustment(), Qt::Key_Down);
        else if (action == u"u")
            w.adjustment()->upButton()->click();
        else if (action == u"d")
            w.adjustment()->downButton()->click();
        else if (action.startsWith(u"T:"))
            QTest::keyClicks(w.adjustment(), arg);
        else if (action.startsWith(u"P:")) {
            // The whole text is selected first so that the paste replaces it; otherwise the pasted
            // text would join the digits already there.
            QApplication::clipboard()->setText(arg);
            w.adjustment()->selectAll();
            QTest::keyClick(w.adjustment(), Qt::Key_V, Qt::ControlModifier);
        } else if (action.startsWith(u"F13:"))
            w.field("Edit13")->setText(arg);
        else if (action == u"N")
            w.nextTrial(later.isEmpty() ? QList<int>{} : QList<int>{later.takeFirst()});
        else if (action == u"C")
            w.window->close();
        else
            QFAIL(qPrintable("unknown action " + action));
    }
    const QByteArray written = readFileBytes(r->path());
    QVERIFY(written.startsWith(resultsHeader()));
    QCOMPARE(QString::fromUtf8(written.mid(resultsHeader().size())), QString::fromUtf8(expected));
    // No row may be left waiting in memory once the window is closed.
    QVERIFY(r->w->window->loop().unwritten().isEmpty());
}

void TestRecording::failedWriteShowsTheBoxAndKeepsTheRow()
{
    // Three trials: the first is written, the second meets a full disk, the third finds room
    // again.
    auto r = record({0, 1, 0}, QStringLiteral("P"), 1);
    WindowFixture &w = *r->w;
    w.script->nowMs = 1000;
    w.nextTrial({1});
    const QByteArray afterOne = readFileBytes(r->path());
    // The header and the first trial, each ended by one CRLF.
    QCOMPARE(afterOne.count("\r\n"), 2);

    {
        // The limit is the file's present size, so not one more byte fits and the write fails with
        // "File too large". The inner scope ends the limit before the third trial, whose write
        // must succeed.
        FileSizeLimit full(static_cast<rlim_t>(afterOne.size()));
        QVERIFY(full.ok());
        w.script->nowMs = 2000;
        w.nextTrial({0});
    }
    QCOMPARE(w.script->errorTexts.size(), 1);
    QVERIFY2(w.script->errorTexts[0].startsWith(
                 QStringLiteral("記録ファイル %1 に書き込めません（File too large）").arg(r->path())),
             qPrintable(w.script->errorTexts[0]));
    QCOMPARE(r->w->window->loop().unwritten().size(), 1);
    QCOMPARE(w.get<QLabel>("Label32")->text(), QStringLiteral("記録できていません: results.csv"));
    // The trial start went on all the same: the observer is not held up.
    QCOMPARE(w.adjustment()->text(), QStringLiteral("10"));

    // Space again: the kept row goes first, then the next; the earlier bytes never change.
    w.script->nowMs = 3000;
    w.nextTrial({0});
    const QByteArray after = readFileBytes(r->path());
    QVERIFY(after.startsWith(afterOne));
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(after, &records, &line, &error));
    // The header and three trials; the trial numbers below show that the kept row was written once
    // and in its place.
    QCOMPARE(records.size(), 4);
    QCOMPARE(cellOf(records, 1, "trial"), QStringLiteral("1"));
    QCOMPARE(cellOf(records, 2, "trial"), QStringLiteral("2"));
    QCOMPARE(cellOf(records, 3, "trial"), QStringLiteral("3"));
    QCOMPARE(w.get<QLabel>("Label32")->text(), QStringLiteral("記録: results.csv"));
    // Still the one box from the failure: the write that catches up shows none.
    QCOMPARE(w.script->errorTexts.size(), 1);
}

void TestRecording::deletedFileIsRecoveredAndTheBoxSaysWhere()
{
    auto r = record({0, 1, 0}, QStringLiteral("P"), 1);
    WindowFixture &w = *r->w;
    w.script->nowMs = 1000;
    w.nextTrial({1});
    // Removed between two trials while the recording still has it open; the loss comes to light
    // when the second trial is written.
    QVERIFY(QFile::remove(r->path()));
    w.script->nowMs = 2000;
    w.nextTrial({0});

    // The new name is not known in advance, so it is asked of the window and only its beginning is
    // checked.
    const QString moved = w.window->loop().resultsPath();
    QVERIFY2(moved.startsWith(r->dir.filePath(QStringLiteral("results-recovered-"))), qPrintable(moved));
    QCOMPARE(w.script->errorTexts,
             QStringList{QStringLiteral("記録ファイル %1 が削除されました。この実行の記録はすべて %2 "
                                        "に書き直しました。以後の記録もそこに書かれます.")
                             .arg(r->path(), moved)});
    // The notice names the new file on a line of its own, its middle left out where the name is
    // wider than the line.
    const QString notice = w.get<QLabel>("Label32")->text();
    QVERIFY2(notice.startsWith(QStringLiteral("記録:\nresults-re")) &&
                 notice.endsWith(QFileInfo(moved).fileName().right(10)),
             qPrintable(notice));
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(moved), &records, &line, &error));
    QCOMPARE(records.size(), 3); // the header and both trials of the run
    // The old path must not come back, or the run would be spread over two files.
    QVERIFY(!QFile::exists(r->path()));
}

void TestRecording::longFileNameIsElidedInsideTheWindow()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("被験者01_1_20261216-123500_with_a_long_note_about_the_session.csv");
    ResultsFile file;
    QString error;
    QVERIFY(file.open(dir.filePath(name), &error));
    SessionSetup setup;
    setup.results = &file;
    WindowFixture w({0}, std::move(setup));
    auto *notice = w.get<QLabel>("Label32");
    // The name has a line of its own, and loses its middle only as it is wider than the line.
    QVERIFY2(notice->text().startsWith(QStringLiteral("記録:\n被験者01")) && notice->text().contains(u'…'),
             qPrintable(notice->text()));
    QVERIFY(notice->text().endsWith(QStringLiteral("session.csv")));
    // The right edge of the second line, the one with the name, measured in the label's own font;
    // it must end at least 4 pixels before the window does.
    const int right = notice->x() + QFontMetrics(notice->font()).horizontalAdvance(notice->text().section(u'\n', 1));
    QVERIFY2(right <= w.window->width() - 4, qPrintable(QString::number(right)));
    QVERIFY(notice->geometry().bottom() < w.window->height());
}

void TestRecording::noticeSaysWhereItRecords()
{
    // Not recording: the design's notice. Recording: the file's name, as plain text.
    WindowFixture plain;
    QCOMPARE(plain.get<QLabel>("Label32")->text(), QStringLiteral("データの保存機能はありません"));
    auto r = record({0}, QString(), {});
    auto *notice = r->w->get<QLabel>("Label32");
    // A name this short stays on the line of its label, without the line break that longer names
    // get.
    QCOMPARE(notice->text(), QStringLiteral("記録: results.csv"));
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(0, 128, 128));
    QCOMPARE(notice->pos(), QPoint(680, 676));
}

void TestRecording::plannedSessionEndsAfterItsTrials()
{
    // Four choices for three planned trials, so it is the plan that ends the session and not a
    // lack of starts.
    auto r = record({0, 1, 0, 1}, QStringLiteral("P"), 1, 3);
    WindowFixture &w = *r->w;
    QVERIFY(w.showAndActivate());
    for (int k = 1; k <= 3; ++k) {
        // Checked before every click, so the closing message can come only after the third trial.
        QVERIFY(w.script->informationTexts.isEmpty());
        w.script->nowMs = 1000 * k;
        w.get<QPushButton>("Button1")->click();
    }
    QCOMPARE(w.script->informationTexts, QStringList{QStringLiteral("全 3 試行が終わりました")});
    QVERIFY(!w.window->isVisible());
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(r->path()), &records, &line, &error));
    // The header and three trials: the window closing itself adds no row for a fourth, and the
    // last trial too is ended by "next".
    QCOMPARE(records.size(), 4);
    for (int k = 1; k <= 3; ++k) {
        QCOMPARE(cellOf(records, k, "trial"), QString::number(k));
        QCOMPARE(cellOf(records, k, "ended_by"), QStringLiteral("next"));
    }
    // The starts followed the schedule: 0, 1, 0 give the first, second and first size.
    QCOMPARE(cellOf(records, 1, "start_field") + cellOf(records, 2, "start_field") + cellOf(records, 3, "start_field"),
             QStringLiteral("121"));
}

void TestRecording::designRunsThroughTheWindow()
{
    Design design;
    // The 1 and the 2 near the end of the conditions add up to three trials a block, so the two
    // blocks make the six trials expected below.
    design.conditions = {Condition{"small", 20, 40, 5, 35, 1, false}, Condition{"large", 30, 150, 10, 60, 2, false}};
    design.blocks = 2;
    auto r = std::make_unique<Recording>();
    QString error;
    QVERIFY(r->file.open(r->path(), &error));
    SessionSetup setup;
    setup.results = &r->file;
    setup.design = design;
    // No scripted choices: the starting sizes come from the design's plan.
    r->w = std::make_unique<WindowFixture>(QList<int>{}, std::move(setup));
    WindowFixture &w = *r->w;
    QVERIFY(w.showAndActivate());
    // The order the session plans for the fixture's seed; the window must follow it.
    const QList<PlannedTrial> plan = planTrials(design, 4242);
    QCOMPARE(plan.size(), 6);
    // Edit1 and Edit10 show the sides of the current condition and Edit13 a starting size. The
    // design sets them, so they are locked against typing.
    for (QLineEdit *field : {w.field("Edit1"), w.field("Edit10"), w.field("Edit4"), w.field("Edit13")})
        QVERIFY(field->isReadOnly());
    QVERIFY(!w.field("Edit3")->isReadOnly());

    for (int k = 0; k < plan.size(); ++k) {
        const Condition &c = design.conditions[plan[k].condition];
        QCOMPARE(w.field("Edit1")->text(), QString::number(c.testSide));
        QCOMPARE(w.field("Edit10")->text(), QString::number(c.inducingSide));
        // The planned start field selects the size: "large" starts at 10 for field 1 and at 60
        // otherwise.
        QCOMPARE(w.adjustment()->value(), plan[k].startField == 1 ? c.firstStart : c.secondStart);
        QVERIFY2(w.get<QLabel>("Label32")->text().startsWith(QStringLiteral("条件 %1 · %2/6").arg(c.name).arg(k + 1)),
                 qPrintable(w.get<QLabel>("Label32")->text()));
        QCOMPARE(w.script->informationTexts.size(), k < 3 ? 0 : 1); // the break comes after block 1
        w.script->nowMs = 1000 * (k + 1);
        // One step up in each trial, so that the recorded size differs from the start by exactly
        // 1.
        QTest::keyClick(w.adjustment(), Qt::Key_Up);
        w.get<QPushButton>("Button1")->click();
    }
    // One break between the two blocks and one closing message; the last block is not followed by
    // a break.
    QCOMPARE(w.script->informationTexts,
             (QStringList{QStringLiteral(
                              "休憩です。準備ができたらスペースキーを押してください\n（ブロック 1/2 が終わりました）"),
                          QStringLiteral("全 6 試行が終わりました")}));
    QVERIFY(!w.window->isVisible());

    QList<CsvRecord> records;
    int line = 0;
    QVERIFY(parseCsv(readFileBytes(r->path()), &records, &line, &error));
    QCOMPARE(records.size(), 7);
    for (int k = 0; k < plan.size(); ++k) {
        const Condition &c = design.conditions[plan[k].condition];
        QCOMPARE(cellOf(records, k + 1, "condition"), c.name);
        QCOMPARE(cellOf(records, k + 1, "block"), QString::number(plan[k].block));
        QCOMPARE(cellOf(records, k + 1, "practice"), QStringLiteral("0"));
        QCOMPARE(cellOf(records, k + 1, "test_side"), QString::number(c.testSide));
        QCOMPARE(cellOf(records, k + 1, "start_field"), QString::number(plan[k].startField));
        // For example, "large" started from its second size of 60 is recorded as 61. Record 0 is
        // the header, hence k + 1.
        QCOMPARE(cellOf(records, k + 1, "adjusted_size"),
                 QString::number((plan[k].startField == 1 ? c.firstStart : c.secondStart) + 1));
    }
}

// The tests use widgets and the clipboard, so they need the full QApplication this macro creates.
QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
