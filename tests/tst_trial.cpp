// Trial control on the real window: start-up, the order in which a trial reads and draws, and
// what a failure leaves behind. The start choice is scripted and errors are recorded.
#include "apptesting.h"

#include "app/spinedit.h"
#include "app/stimuluspanel.h"
#include "app/tform1.h"
#include "core/apperror.h"
#include "core/figures.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

struct Window
{
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<TForm1> form;

    explicit Window(QList<int> choices)
    {
        script->choices = std::move(choices);
        form = std::make_unique<TForm1>(std::make_unique<ScriptedChoice>(script),
                                        std::make_unique<RecordingReporter>(script));
    }
    template <typename T>
    T *get(const char *name) const
    {
        return form->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return get<QLineEdit>(name); }
    SpinEdit *spin() const { return get<SpinEdit>("SpinEdit1"); }
    QImage test() const { return get<StimulusPanel>("Image1")->raster(); }
    QImage comparison() const { return get<StimulusPanel>("Image2")->raster(); }
    void nextTrial(QList<int> choices)
    {
        script->choices = std::move(choices);
        get<QPushButton>("Button1")->click();
    }
};

// The comparison square's sides where row 200 crosses them, without the panel's frame.
QList<int> comparisonSides(const QImage &raster)
{
    QList<int> columns = blackColumns(raster, 200);
    columns.removeAll(0);
    columns.removeAll(399);
    return columns;
}

const QList<int> kDefaultTestRow100{64, 184, 214, 334};
const QList<int> kDefaultTestRow200{184, 214};

} // namespace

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
    void guardCatchesEveryFailure();
    void clockSeededChoiceIsFairAndVaries();
};

void TestTrial::startUp_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QList<int>>("sides");
    QTest::newRow("first starting size") << 0 << "10" << QList<int>{194, 204};
    QTest::newRow("second starting size") << 1 << "60" << QList<int>{170, 230};
}

void TestTrial::startUp()
{
    QFETCH(int, choice);
    QFETCH(QString, startText);
    QFETCH(QList<int>, sides);

    Window w({choice});
    QCOMPARE(w.script->seedCalls, 1);
    QCOMPARE(w.script->seedsBeforeFirstChoice, 1);
    QCOMPARE(w.spin()->text(), startText);
    QCOMPARE(comparisonSides(w.comparison()), sides);
    QCOMPARE(blackColumns(w.comparison(), 1), (QList<int>{0, 399})); // the frame
    QCOMPARE(blackColumns(w.test(), 100), kDefaultTestRow100);
    QCOMPARE(blackColumns(w.test(), 200), kDefaultTestRow200);
    QCOMPARE(blackColumns(w.test(), 0), QList<int>{}); // no frame on the test panel
    QCOMPARE(w.test().format(), QImage::Format_RGB888);
    QCOMPARE(w.form->focusWidget(), w.spin());
    QVERIFY(w.script->errorTexts.isEmpty());

    // Shown, the window has the focus in the adjustment field with its text selected.
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QCOMPARE(QApplication::focusWidget(), w.spin());
    QCOMPARE(w.spin()->selectedText(), startText);
    QTest::keyClick(w.spin(), Qt::Key_Up);
    QCOMPARE(w.spin()->text(), QString::number(startText.toInt() + 1));
}

void TestTrial::changeOfTheComparisonRedraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sides");
    QTest::newRow("30 covers the test square") << "30" << QList<int>{184, 214};
    QTest::newRow("not an integer reads as 0") << "abc" << QList<int>{200};
    QTest::newRow("empty reads as 0") << "" << QList<int>{200};
    QTest::newRow("negative") << "-10" << QList<int>{195, 203};
    QTest::newRow("hexadecimal") << "$1E" << QList<int>{184, 214};
}

void TestTrial::changeOfTheComparisonRedraws()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sides);
    Window w({0});
    const QImage testBefore = w.test();
    w.spin()->setText(text);
    QCOMPARE(comparisonSides(w.comparison()), sides);
    QCOMPARE(w.test(), testBefore);
}

void TestTrial::sameStartingSizeStillDrawsTheComparison()
{
    Window w({0});
    drawComparisonFigure(w.get<StimulusPanel>("Image2")->canvas(), 77); // something else on the panel
    QSignalSpy changes(w.spin(), &SpinEdit::changed);
    w.nextTrial({0});
    QCOMPARE(changes.count(), 0);
    QCOMPARE(w.spin()->text(), QStringLiteral("10"));
    QCOMPARE(comparisonSides(w.comparison()), (QList<int>{194, 204}));
}

void TestTrial::fieldsTakeEffectAtTheNextTrial()
{
    Window w({0});
    w.edit("Edit1")->setText("28");
    w.edit("Edit10")->setText("0");
    w.edit("Edit4")->setText("33");
    QCOMPARE(blackColumns(w.test(), 200), kDefaultTestRow200);
    QCOMPARE(w.spin()->text(), QStringLiteral("10"));

    w.nextTrial({0});
    QCOMPARE(w.spin()->text(), QStringLiteral("33"));
    QCOMPARE(blackColumns(w.test(), 200), (QList<int>{186, 214}));
    QCOMPARE(blackColumns(w.test(), 100), QList<int>{});

    // Equal starting fields: every trial starts there.
    w.edit("Edit13")->setText("33");
    for (int choice : {1, 0, 1}) {
        w.spin()->setText("5");
        w.nextTrial({choice});
        QCOMPARE(w.spin()->text(), QStringLiteral("33"));
    }
}

void TestTrial::onlyTheChosenStartingFieldIsRead()
{
    Window w({0});
    w.edit("Edit13")->setText("abc");
    w.nextTrial({0});
    QVERIFY(w.script->errorTexts.isEmpty());
    w.nextTrial({1});
    QCOMPARE(w.script->errorTexts, QStringList{QStringLiteral("'abc' は整数ではありません.")});
}

void TestTrial::invalidStartingSizeChangesNothing()
{
    Window w({1});
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *button1 = w.get<QPushButton>("Button1");
    button1->setFocus(Qt::MouseFocusReason);
    w.spin()->setText("57");
    w.edit("Edit1")->setText("40");
    const QImage testBefore = w.test();
    const QImage comparisonBefore = w.comparison();

    w.edit("Edit4")->setText(" 1 0");
    w.nextTrial({0});
    QCOMPARE(w.script->errorTexts, QStringList{QStringLiteral("' 1 0' は整数ではありません.")});
    QCOMPARE(w.spin()->text(), QStringLiteral("57"));
    QCOMPARE(w.test(), testBefore);
    QCOMPARE(w.comparison(), comparisonBefore);
    QCOMPARE(QApplication::focusWidget(), button1);

    // Nothing carries over once the field is fixed.
    w.edit("Edit4")->setText("10");
    w.nextTrial({0});
    QCOMPARE(w.script->errorTexts.size(), 1);
    QCOMPARE(w.spin()->text(), QStringLiteral("10"));
    QCOMPARE(blackColumns(w.test(), 200), (QList<int>{180, 220}));
    QCOMPARE(QApplication::focusWidget(), w.spin());
}

void TestTrial::invalidSideLeavesTestPanelWhite_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("test side") << "Edit1";
    QTest::newRow("inducing side") << "Edit10";
}

void TestTrial::invalidSideLeavesTestPanelWhite()
{
    QFETCH(QString, field);
    Window w({0});
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto *button1 = w.get<QPushButton>("Button1");
    button1->setFocus(Qt::MouseFocusReason);
    w.edit(qPrintable(field))->setText("x");

    w.nextTrial({1});
    QCOMPARE(w.script->errorTexts, QStringList{QStringLiteral("'x' は整数ではありません.")});
    // The comparison value was set and redrawn before the test figure failed.
    QCOMPARE(w.spin()->text(), QStringLiteral("60"));
    QCOMPARE(comparisonSides(w.comparison()), (QList<int>{170, 230}));
    QVERIFY(isPlainWhite(w.test()));
    QCOMPARE(QApplication::focusWidget(), button1);
}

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
    ClockSeededChoice a;
    a.seedFromClock();
    QTest::qWait(2);
    ClockSeededChoice b;
    b.seedFromClock();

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
    QVERIFY2(same < draws * 0.55, "two runs gave the same sequence");
}

QTEST_MAIN(TestTrial)
#include "tst_trial.moc"
