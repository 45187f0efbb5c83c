// Trial control on the real window: start-up, the order in which a trial reads and draws, and
// what a failure leaves behind. The start choice is scripted and errors are recorded.
#include "apptesting.h"

#include "common/apperror.h"
#include "record/csv.h"
#include "stimulus/figures.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// The comparison square's sides where row 200 crosses them, without the panel's frame.
QList<int> comparisonSides(const QImage &raster)
{
    QList<int> columns = blackColumns(raster, 200);
    // Row 200 also crosses the panel's frame, black at columns 0 and 399. A square side lying on
    // one of those columns would be dropped with it, so the helper suits only squares that stay
    // inside the frame.
    columns.removeAll(0);
    columns.removeAll(399);
    return columns;
}

// Row 100 crosses the two inducing squares, 184 - 64 = 120 and 334 - 214 = 120 wide. Row 200
// crosses only the test square, 214 - 184 = 30 wide. Tests that change a side field compare
// against these.
const QList<int> kDefaultTestRow100{64, 184, 214, 334};
const QList<int> kDefaultTestRow200{184, 214};

} // namespace

// Each test builds its own window or schedule, so no state passes from one to the next. Qt Test
// runs a slot ending in _data first and then calls its test once for each row.
class TestTrial : public QObject
{
    Q_OBJECT
private slots:
    void startUp_data();
    void startUp();
    void changeOfTheComparisonRedraws_data();
    void changeOfTheComparisonRedraws();
    void sameStartingSizeStillDrawsTheComparison();
    void fieldsTakeEffectAtTheNextTrial();
    void onlyTheChosenStartingFieldIsRead();
    void invalidStartingSizeChangesNothing();
    void invalidSideLeavesTestPanelWhite_data();
    void invalidSideLeavesTestPanelWhite();
    void refusedStartLeavesTheBalancedScheduleBalanced();
    void guardCatchesEveryFailure();
    void clockSeededChoiceIsFairAndVaries();
};

void TestTrial::startUp_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QList<int>>("sides");
    // The distance between the two columns is the starting size: 204 - 194 = 10 here and 230 - 170
    // = 60 below.
    QTest::newRow("first starting size") << 0 << "10" << QList<int>{194, 204};
    QTest::newRow("second starting size") << 1 << "60" << QList<int>{170, 230};
}

// Nothing here asks for a trial: building the window must already have seeded the choice once,
// before the first draw, filled the adjustment field and drawn both panels.
void TestTrial::startUp()
{
    QFETCH(int, choice);
    QFETCH(QString, startText);
    QFETCH(QList<int>, sides);

    WindowFixture w({choice});
    QCOMPARE(w.script->seedCalls, 1);
    QCOMPARE(w.script->seedsBeforeFirstChoice, 1);
    QCOMPARE(w.adjustment()->text(), startText);
    QCOMPARE(comparisonSides(w.comparisonRaster()), sides);
    QCOMPARE(blackColumns(w.comparisonRaster(), 1), (QList<int>{0, 399})); // the frame
    QCOMPARE(blackColumns(w.testRaster(), 100), kDefaultTestRow100);
    QCOMPARE(blackColumns(w.testRaster(), 200), kDefaultTestRow200);
    QCOMPARE(blackColumns(w.testRaster(), 0), QList<int>{}); // no frame on the test panel
    QCOMPARE(w.testRaster().format(), QImage::Format_RGB888);
    // A window that is not shown still remembers which child will get the focus. The
    // application-wide focus checked further down exists only once the window is active.
    QCOMPARE(w.window->focusWidget(), w.adjustment());
    QVERIFY(w.script->errorTexts.isEmpty());

    // Shown, the window has the focus in the adjustment field with its text selected.
    QVERIFY(w.showAndActivate());
    QCOMPARE(QApplication::focusWidget(), w.adjustment());
    QCOMPARE(w.adjustment()->selectedText(), startText);
    QTest::keyClick(w.adjustment(), Qt::Key_Up);
    QCOMPARE(w.adjustment()->text(), QString::number(startText.toInt() + 1));
}

void TestTrial::changeOfTheComparisonRedraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sides");
    QTest::newRow("30 covers the test square") << "30" << QList<int>{184, 214};
    // A side of 0 still leaves one black column, at 200, so text that is no number gives a visible
    // mark and no error.
    QTest::newRow("not an integer reads as 0") << "abc" << QList<int>{200};
    QTest::newRow("empty reads as 0") << "" << QList<int>{200};
    // The columns for -10 are 8 apart, not 10, so a negative side is not drawn as its positive
    // counterpart.
    QTest::newRow("negative") << "-10" << QList<int>{195, 203};
    // $ marks hexadecimal: $1E is 1 x 16 + 14 = 30, hence the same columns as the first row.
    QTest::newRow("hexadecimal") << "$1E" << QList<int>{184, 214};
}

void TestTrial::changeOfTheComparisonRedraws()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sides);
    WindowFixture w({0});
    const QImage testBefore = w.testRaster();
    // Setting the text is enough to redraw the comparison, with no new trial, and the test panel
    // must keep every pixel.
    w.adjustment()->setText(text);
    QCOMPARE(comparisonSides(w.comparisonRaster()), sides);
    QCOMPARE(w.testRaster(), testBefore);
}

// The field already holds 10 when the next trial sets 10, so it emits no change. A redraw hanging
// on that signal alone would leave the 77 on the panel.
void TestTrial::sameStartingSizeStillDrawsTheComparison()
{
    WindowFixture w({0});
    w.get<ComparisonPanel>("Image2")->showSide(77); // something else on the panel
    QSignalSpy changes(w.adjustment(), &SpinEdit::changed);
    w.nextTrial({0});
    QCOMPARE(changes.count(), 0);
    QCOMPARE(w.adjustment()->text(), QStringLiteral("10"));
    QCOMPARE(comparisonSides(w.comparisonRaster()), (QList<int>{194, 204}));
}

void TestTrial::fieldsTakeEffectAtTheNextTrial()
{
    WindowFixture w({0});
    w.field("Edit1")->setText("28");
    w.field("Edit10")->setText("0");
    w.field("Edit4")->setText("33");
    // The edits are still pending here: both the test figure and the adjustment field belong to
    // the running trial.
    QCOMPARE(blackColumns(w.testRaster(), 200), kDefaultTestRow200);
    QCOMPARE(w.adjustment()->text(), QStringLiteral("10"));

    w.nextTrial({0});
    QCOMPARE(w.adjustment()->text(), QStringLiteral("33"));
    // 214 - 186 = 28, the new test side. With an inducing side of 0, row 100 below has nothing
    // left to cross.
    QCOMPARE(blackColumns(w.testRaster(), 200), (QList<int>{186, 214}));
    QCOMPARE(blackColumns(w.testRaster(), 100), QList<int>{});

    // Equal starting fields: every trial starts there.
    w.field("Edit13")->setText("33");
    for (int choice : {1, 0, 1}) {
        // Moves the value away from 33, so that the check proves the new trial set it again.
        w.adjustment()->setText("5");
        w.nextTrial({choice});
        QCOMPARE(w.adjustment()->text(), QStringLiteral("33"));
    }
}

void TestTrial::onlyTheChosenStartingFieldIsRead()
{
    WindowFixture w({0});
    // Edit13 is the field for choice 1, so a bad text there must go unnoticed while choice 0 is
    // drawn.
    w.field("Edit13")->setText("abc");
    w.nextTrial({0});
    QVERIFY(w.script->errorTexts.isEmpty());
    w.nextTrial({1});
    QCOMPARE(w.script->errorTexts, QStringList{QStringLiteral("'abc' は整数ではありません.")});
}

void TestTrial::invalidStartingSizeChangesNothing()
{
    WindowFixture w({1});
    QVERIFY(w.showAndActivate());
    auto *button1 = w.get<QPushButton>("Button1");
    button1->setFocus(Qt::MouseFocusReason);
    // Set before the snapshots, because this redraws the comparison. The 40 in Edit1 is valid but
    // waits for a trial, so a test figure drawn too early would show up as a difference.
    w.adjustment()->setText("57");
    w.field("Edit1")->setText("40");
    const QImage testBefore = w.testRaster();
    const QImage comparisonBefore = w.comparisonRaster();

    // Spaces around or between the digits are not stripped; the message quotes the text as typed.
    w.field("Edit4")->setText(" 1 0");
    w.nextTrial({0});
    QCOMPARE(w.script->errorTexts, QStringList{QStringLiteral("' 1 0' は整数ではありません.")});
    QCOMPARE(w.adjustment()->text(), QStringLiteral("57"));
    QCOMPARE(w.testRaster(), testBefore);
    QCOMPARE(w.comparisonRaster(), comparisonBefore);
    // Only a trial that starts moves the focus to the adjustment field, so a refused one leaves it
    // on the button.
    QCOMPARE(QApplication::focusWidget(), button1);

    // Nothing carries over once the field is fixed.
    w.field("Edit4")->setText("10");
    w.nextTrial({0});
    QCOMPARE(w.script->errorTexts.size(), 1);
    QCOMPARE(w.adjustment()->text(), QStringLiteral("10"));
    // The 40 entered before the refusal takes effect now: 220 - 180 = 40.
    QCOMPARE(blackColumns(w.testRaster(), 200), (QList<int>{180, 220}));
    QCOMPARE(QApplication::focusWidget(), w.adjustment());
}

void TestTrial::invalidSideLeavesTestPanelWhite_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("test side") << "Edit1";
    QTest::newRow("inducing side") << "Edit10";
}

// A bad side is found later than a bad starting size: the new comparison is already in place by
// then, the old test figure is gone, and the focus has not yet moved.
void TestTrial::invalidSideLeavesTestPanelWhite()
{
    QFETCH(QString, field);
    WindowFixture w({0});
    QVERIFY(w.showAndActivate());
    auto *button1 = w.get<QPushButton>("Button1");
    button1->setFocus(Qt::MouseFocusReason);
    w.field(qPrintable(field))->setText("x");

    w.nextTrial({1});
    QCOMPARE(w.script->errorTexts, QStringList{QStringLiteral("'x' は整数ではありません.")});
    // The comparison value was set and redrawn before the test figure failed.
    QCOMPARE(w.adjustment()->text(), QStringLiteral("60"));
    QCOMPARE(comparisonSides(w.comparisonRaster()), (QList<int>{170, 230}));
    QVERIFY(isPlainWhite(w.testRaster()));
    QCOMPARE(QApplication::focusWidget(), button1);
}

void TestTrial::refusedStartLeavesTheBalancedScheduleBalanced()
{
    // A balanced session of four trials; after the first, both starting-size fields hold no
    // number when the next trial is asked for, and are then put back. The refused start must
    // leave the schedule as it was: two starts from each size, whatever the seed.
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        // The setup holds a plain pointer to this file, so it is declared before the window and
        // outlives it.
        ResultsFile file;
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        auto script = std::make_shared<Script>();
        SessionSetup setup;
        setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Balanced, seed, 4);
        setup.results = &file;
        setup.trials = 4;
        ExperimentWindow window(std::move(setup), std::make_unique<RecordingReporter>(script));
        auto *next = window.findChild<QPushButton *>(QStringLiteral("Button1"));
        auto *first = window.findChild<QLineEdit *>(QStringLiteral("Edit4"));
        auto *second = window.findChild<QLineEdit *>(QStringLiteral("Edit13"));
        first->setText(QStringLiteral("x"));
        second->setText(QStringLiteral("x"));
        // Trial 1 has run since the window was built. This click ends it and writes its row, then
        // the start of trial 2 is refused, whichever size was drawn, as both fields are bad.
        next->click();
        QCOMPARE(script->errorTexts.size(), 1);
        first->setText(QStringLiteral("10"));
        second->setText(QStringLiteral("60"));
        // Four clicks for three remaining trials: the first only starts trial 2, the next two each
        // end a trial and start another, and the last ends trial 4 and the session.
        for (int k = 0; k < 4; ++k)
            next->click();
        QCOMPARE(script->informationTexts.size(), 1); // the session's end
        const QList<CsvRecord> rows = readRecords(path);
        // The header and four trials; the refused start leaves no row and, as checked below, no
        // gap in the numbering.
        QCOMPARE(rows.size(), 5);
        int firstStarts = 0;
        for (qsizetype k = 1; k < rows.size(); ++k) {
            QCOMPARE(cellOf(rows, k, "trial"), QString::number(k));
            firstStarts += cellOf(rows, k, "start_field") == u"1";
        }
        QVERIFY2(firstStarts == 2, qPrintable(QStringLiteral("seed %1: %2 first starts").arg(seed).arg(firstStarts)));
    }
}

// Four calls give three reports: an application error, a standard exception and a thrown int are
// each caught, and a function that returns normally reports nothing. The message gains a full stop
// on the way.
void TestTrial::guardCatchesEveryFailure()
{
    auto script = std::make_shared<Script>();
    RecordingReporter reporter(script);
    runGuarded(reporter, [] { throw AppError(QStringLiteral("ファイル x を作成できません")); });
    runGuarded(reporter, [] { throw std::runtime_error("plain"); });
    runGuarded(reporter, [] { throw 42; });
    runGuarded(reporter, [] {});
    QCOMPARE(script->errorTexts.size(), 3);
    QCOMPARE(script->errorTexts[0], QStringLiteral("ファイル x を作成できません."));
    QCOMPARE(script->errorTexts[1], QStringLiteral("plain."));
    // The title is this program file's name.
    QCOMPARE(script->errorTitles[0], QStringLiteral("tst_trial"));
}

void TestTrial::clockSeededChoiceIsFairAndVaries()
{
    StartSchedule a;
    a.seed();
    // Lets the clock move on, since two seeds taken at the same moment could be equal.
    QTest::qWait(2);
    StartSchedule b;
    b.seed();
    QVERIFY(a.seedValue() != b.seedValue());

    constexpr int draws = 20000;
    int ones = 0;
    int same = 0;
    for (int n = 0; n < draws; ++n) {
        const int x = a.next();
        QVERIFY(x == 0 || x == 1);
        ones += x;
        same += x == b.next();
    }
    // Five standard deviations either side of one half.
    QVERIFY2(std::abs(ones - draws / 2) < 360, qPrintable(QString::number(ones)));
    // Independent sequences agree in about 10000 of the 20000 draws; the bound of 11000 is some 14
    // standard deviations above that, while equal sequences would agree in all 20000.
    QVERIFY2(same < draws * 0.55, "two runs gave the same sequence");
}

// Widgets need the full application object this macro creates; the guiless variant makes only a
// core application.
QTEST_MAIN(TestTrial)
#include "tst_trial.moc"
