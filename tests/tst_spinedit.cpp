// The adjustment field against the real widget: keys, typing filter, paste, focus, spin buttons.
#include "app/spinedit.h"
#include "session/trialrecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

namespace {

// A window with the field and one other focusable control to move the focus from.
struct Host
{
    // Declared first so that it exists when the two children below are built with it as parent; it
    // also deletes them.
    QWidget window;
    QLineEdit *other = new QLineEdit(&window);
    SpinEdit *spin = new SpinEdit(&window);

    Host()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(spin);
        spin->resize(73, 37);
        window.show();
        // Focus tests depend on this: a widget gets the keyboard focus only while its window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

// A clock that only the test moves.
class ManualClock : public Clock
{
public:
    // Both readings come from this one number, so time stands still until a test assigns it.
    // Repeat counts can then be checked exactly, without waiting.
    qint64 ms = 0;
    qint64 monotonicMs() const override { return ms; }
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms); }
};

// Delivers one key event straight to the widget and returns after it was handled. Unlike
// QTest::keyClick it can set the auto-repeat flag, and it does not offer the key to shortcuts
// first.
void sendKey(QWidget *w, QEvent::Type type, Qt::Key key, bool autoRepeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w, &event);
}

} // namespace

// Drives a real field in a shown, active window and checks its text, value, signals, focus,
// selection and pixels. Tests of the field's own key repeat replace time with a ManualClock and
// ask for the due steps by calling catchUpHeldKey, while the spin button's hold test waits in real
// time. Signal spies are set up after the starting text, so the counts cover just the actions
// under test.
class TestSpinEdit : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void stepsHoldAtTheLimits();
    void aStepAnnouncesItsValueFirst_data();
    void aStepAnnouncesItsValueFirst();
    void ownKeyRepeat_data();
    void ownKeyRepeat();
    void ownKeyRepeatStopsWhenTheFocusLeaves();
    void ownKeyRepeatSeparateTapsStepOnceEach();
    void desktopRepeatStepsWithoutTheOption();
    void changeReportedOnlyWhenTextChanges();
    void typingFilter_data();
    void typingFilter();
    void pasteIsNotFiltered();
    void focusSelectsAllUnlessByMouse_data();
    void focusSelectsAllUnlessByMouse();
    void leavingChangesNothing();
    void spinButtonClick();
    void spinButtonPressGivesFocusAndSelects();
    void spinButtonHoldRepeats();
    void spinButtonReleasedElsewhereAddsNoLastStep();
    void spinButtonsIgnoreOtherMouseButtons();
    void arrowKeysAreNotShortcuts();
    void anArrowRepaintsTheFieldOnce();
    void cachedLookIsTheStylesDrawing();
    void spinButtonIsDrawnAsAToolButton();
};

void TestSpinEdit::keys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("expected");

    // QTestEventList records key actions that the test replays later, so a row can carry a whole
    // sequence.
    QTestEventList up, down, upTimes3, downTwice;
    up.addKeyClick(Qt::Key_Up);
    down.addKeyClick(Qt::Key_Down);
    for (int n = 0; n < 3; ++n)
        upTimes3.addKeyClick(Qt::Key_Up);
    downTwice.addKeyClick(Qt::Key_Down);
    downTwice.addKeyClick(Qt::Key_Down);

    QTest::newRow("up") << "10" << up << "11";
    QTest::newRow("down") << "60" << down << "59";
    QTest::newRow("three ups") << "10" << upTimes3 << "13";
    // Two downs from 1 pass through 0 to -1, so zero does not stop the field.
    QTest::newRow("down past zero, no lower limit") << "1" << downTwice << "-1";
    QTest::newRow("far above any panel, no upper limit") << "100000" << up << "100001";
    // A text that is not an integer counts as 0, and the step starts from there.
    QTest::newRow("up from a non-integer gives 1") << "abc" << up << "1";
    QTest::newRow("down from empty gives -1") << "" << down << "-1";
    // The dollar sign marks hexadecimal: $10 is 16, and one up writes 17 in decimal.
    QTest::newRow("hex text steps as its value") << "$10" << up << "17";
}

void TestSpinEdit::keys()
{
    QFETCH(QString, start);
    QFETCH(QTestEventList, events);
    QFETCH(QString, expected);
    Host host;
    host.spin->setText(start);
    host.spin->setFocus();
    events.simulate(host.spin);
    QCOMPARE(host.spin->text(), expected);
}

// The ends of the 32-bit range are where a step has nowhere to go. It must hold there without
// wrapping to the other end, and must stay silent, since no value changed.
void TestSpinEdit::stepsHoldAtTheLimits()
{
    Host host;
    host.spin->setText("2147483647");
    QSignalSpy changes(host.spin, &SpinEdit::changed);
    QSignalSpy stepped(host.spin, &SpinEdit::stepped);
    QSignalSpy stepping(host.spin, &SpinEdit::stepping);
    QTest::keyClick(host.spin, Qt::Key_Up);
    QCOMPARE(host.spin->text(), QStringLiteral("2147483647"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(stepped.count(), 0);  // a step that changes nothing is not counted
    QCOMPARE(stepping.count(), 0); // nor announced
    // This text is set by the program, and the key below then tries to step under the lowest
    // 32-bit value.
    host.spin->setText("-2147483648");
    QTest::keyClick(host.spin, Qt::Key_Down);
    QCOMPARE(host.spin->text(), QStringLiteral("-2147483648"));
    QCOMPARE(host.spin->value(), INT32_MIN);
}

// Every way of stepping announces the new value once, while the field still shows the old text and
// before it reports the change: what follows the value is shown first.
void TestSpinEdit::aStepAnnouncesItsValueFirst_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("direction");
    QTest::newRow("up") << "5"
                        << "up" << 6 << 1;
    QTest::newRow("down below zero") << "0"
                                     << "down" << -1 << -1;
    QTest::newRow("a text that is not a number steps from 0") << "x"
                                                              << "up" << 1 << 1;
    // The announcement must still find "+7" in the field, exactly as typed and not rewritten as 7.
    QTest::newRow("a signed text") << "+7"
                                   << "down" << 6 << -1;
    // The last step that fits counts as a full one, with all three signals; the step after it is
    // the one that does nothing.
    QTest::newRow("to the upper limit") << "2147483646"
                                        << "up" << INT32_MAX << 1;
    QTest::newRow("the up button") << "10"
                                   << "up button" << 11 << 1;
    QTest::newRow("the down button") << "10"
                                     << "down button" << 9 << -1;
    QTest::newRow("a held key by the program's own repeat") << "3"
                                                            << "held up" << 4 << 1;
}

void TestSpinEdit::aStepAnnouncesItsValueFirst()
{
    QFETCH(QString, start);
    QFETCH(QString, how);
    QFETCH(int, value);
    QFETCH(int, direction);
    Host host;
    ManualClock clock;
    // The clock stays at 0 in this test, so with the field's own repeat switched on a key click
    // still gives the single step of its press.
    if (how.startsWith(u"held"))
        host.spin->setKeyRepeat(KeyRepeat{300, 50}, &clock);
    host.spin->setText(start);
    host.spin->setFocus();
    // One list collects all three signals, which shows their order as well as their number;
    // separate spies would show the number alone.
    QStringList order;
    // The text is read inside the handler, at the moment of the signal, which is what proves that
    // the field has not been rewritten yet.
    connect(host.spin, &SpinEdit::stepping, host.spin,
            [&](std::int32_t next) { order << QStringLiteral("stepping %1 at %2").arg(next).arg(host.spin->text()); });
    connect(host.spin, &SpinEdit::changed, host.spin, [&] { order << QStringLiteral("changed"); });
    connect(host.spin, &SpinEdit::stepped, host.spin,
            [&](int step) { order << QStringLiteral("stepped %1").arg(step); });
    if (how == u"up button")
        QTest::mouseClick(host.spin->upButton(), Qt::LeftButton);
    else if (how == u"down button")
        QTest::mouseClick(host.spin->downButton(), Qt::LeftButton);
    else
        QTest::keyClick(host.spin, how.endsWith(u"up") ? Qt::Key_Up : Qt::Key_Down);
    // For the row "up" this is "stepping 6 at 5", "changed", "stepped 1". Comparing whole lists
    // also refuses a signal sent twice.
    const QStringList expected = {QStringLiteral("stepping %1 at %2").arg(value).arg(start), QStringLiteral("changed"),
                                  QStringLiteral("stepped %1").arg(direction)};
    QCOMPARE(order, expected);
    QCOMPARE(host.spin->value(), value);
}

void TestSpinEdit::ownKeyRepeat_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("key");
    // Expected value after starting from 0. The press gives one step, reaching the delay gives the
    // second, and each full interval after it one more: held 2000 ms with 300 and 50, that is 2 +
    // 1700 / 50 = 36.
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("plainRepeats"); // the desktop's repeats come as plain release and press
    const int up = Qt::Key_Up;
    QTest::newRow("a tap is one step") << 300 << 50 << 0 << up << 1 << false;
    QTest::newRow("just before the delay") << 300 << 50 << 299 << up << 1 << false;
    QTest::newRow("at the delay") << 300 << 50 << 300 << up << 2 << false;
    QTest::newRow("just before the first interval") << 300 << 50 << 349 << up << 2 << false;
    QTest::newRow("at the first interval") << 300 << 50 << 350 << up << 3 << false;
    QTest::newRow("two seconds") << 300 << 50 << 2000 << up << 36 << false;
    QTest::newRow("two seconds down") << 300 << 50 << 2000 << int(Qt::Key_Down) << -36 << false;
    QTest::newRow("fastest") << 1 << 1 << 10 << up << 11 << false;
    // The two settings are independent: steps fall at 0, 100, 500 and 900 ms, so four by 1000 ms.
    QTest::newRow("interval longer than the delay") << 100 << 400 << 1000 << up << 4 << false;
    // Here a repeat cannot be told from a quick release and press by its flag, yet the count must
    // match the flagged row.
    QTest::newRow("two seconds, repeats as plain events") << 300 << 50 << 2000 << up << 36 << true;
}

void TestSpinEdit::ownKeyRepeat()
{
    QFETCH(int, delay);
    QFETCH(int, interval);
    QFETCH(int, heldMs);
    QFETCH(int, key);
    QFETCH(int, steps);
    QFETCH(bool, plainRepeats);
    Host host;
    ManualClock clock;
    host.spin->setKeyRepeat(KeyRepeat{delay, interval}, &clock);
    host.spin->setText("0");
    host.spin->setFocus();
    QSignalSpy stepped(host.spin, &SpinEdit::stepped);

    // The real press, at clock time 0, makes the first step at once.
    sendKey(host.spin, QEvent::KeyPress, Qt::Key(key), false);
    // The desktop's own repeat, at its own rate: pairs of auto-repeated release and press.
    for (qint64 t = 0; t < heldMs; t += 7) {
        clock.ms = t;
        sendKey(host.spin, QEvent::KeyRelease, Qt::Key(key), !plainRepeats);
        sendKey(host.spin, QEvent::KeyPress, Qt::Key(key), !plainRepeats);
    }
    // The loop stops short of the full time, so the clock is put at the exact moment before the
    // steps due are taken.
    clock.ms = heldMs;
    host.spin->catchUpHeldKey(); // what the repeat timer does when it fires
    sendKey(host.spin, QEvent::KeyRelease, Qt::Key(key), false);
    // A release is not final until the grace has passed, because a press may follow at once when
    // repeats arrive as plain events. Time after the release must still not count as holding.
    clock.ms = heldMs + SpinEdit::kReleaseGraceMs - 1;
    host.spin->catchUpHeldKey(); // within the grace: no step past the release
    QCOMPARE(host.spin->value(), steps);
    clock.ms = heldMs + 5000;
    host.spin->catchUpHeldKey(); // released: nothing more
    // Running the event loop gives a repeat timer that was left active the chance to fire.
    QTest::qWait(20);            // nor from the timer

    QCOMPARE(host.spin->value(), steps);
    // Comparing the number of steps with the distance from 0 rules out extra steps that cancel
    // each other in the final value.
    QCOMPARE(stepped.count(), std::abs(steps));
}

// The field will not see this key's release, so losing the focus has to end the hold. Otherwise
// the 5000 ms below would bring 2 + 4700 / 50 = 96 steps instead of the one made by the press.
void TestSpinEdit::ownKeyRepeatStopsWhenTheFocusLeaves()
{
    Host host;
    ManualClock clock;
    host.spin->setKeyRepeat(KeyRepeat{300, 50}, &clock);
    host.spin->setText("0");
    host.spin->setFocus();
    QVERIFY(host.spin->hasFocus());
    sendKey(host.spin, QEvent::KeyPress, Qt::Key_Up, false);
    host.other->setFocus(); // the release will go to the other control
    clock.ms = 5000;
    host.spin->catchUpHeldKey();
    QCOMPARE(host.spin->text(), QStringLiteral("1"));
}

void TestSpinEdit::ownKeyRepeatSeparateTapsStepOnceEach()
{
    Host host;
    ManualClock clock;
    host.spin->setKeyRepeat(KeyRepeat{300, 50}, &clock);
    host.spin->setText("0");
    host.spin->setFocus();
    // Taps 100 ms apart, each held 60 ms: well past the grace, so each is a press of its own.
    for (int tap = 0; tap < 4; ++tap) {
        // Each tap starts 160 ms after the one before: 60 ms held and 100 ms released. Read as a
        // single hold of 540 ms, the four would give six steps.
        clock.ms = tap * 160;
        sendKey(host.spin, QEvent::KeyPress, Qt::Key_Up, false);
        clock.ms += 60;
        sendKey(host.spin, QEvent::KeyRelease, Qt::Key_Up, false);
        clock.ms += 100;
        // Called after the grace, this lets the field settle the release before the next press
        // arrives.
        host.spin->catchUpHeldKey();
    }
    QCOMPARE(host.spin->text(), QStringLiteral("4"));
}

// Without setKeyRepeat the field follows the desktop: the first press and the five repeated ones
// step once each, and the releases between them add nothing.
void TestSpinEdit::desktopRepeatStepsWithoutTheOption()
{
    Host host;
    host.spin->setText("0");
    host.spin->setFocus();
    sendKey(host.spin, QEvent::KeyPress, Qt::Key_Up, false);
    for (int k = 0; k < 5; ++k) {
        sendKey(host.spin, QEvent::KeyRelease, Qt::Key_Up, true);
        sendKey(host.spin, QEvent::KeyPress, Qt::Key_Up, true);
    }
    sendKey(host.spin, QEvent::KeyRelease, Qt::Key_Up, false);
    QCOMPARE(host.spin->text(), QStringLiteral("6"));
}

void TestSpinEdit::changeReportedOnlyWhenTextChanges()
{
    Host host;
    host.spin->setText("10");
    QSignalSpy changes(host.spin, &SpinEdit::changed);
    // Writing the value already shown leaves the text alone, so nothing is reported.
    host.spin->setValue(10);
    QCOMPARE(changes.count(), 0);
    host.spin->setValue(11);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(host.spin->text(), QStringLiteral("11"));
    host.spin->setValue(-3);
    QCOMPARE(host.spin->text(), QStringLiteral("-3"));
    // The count runs on through the whole test: two so far, four after typing two digits, six
    // after deleting them.
    QCOMPARE(changes.count(), 2);

    // Typing into the selected text reports each keystroke: 1, then 12; clearing gives empty.
    host.spin->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(host.spin, "12");
    QCOMPARE(changes.count(), 4);
    QCOMPARE(host.spin->text(), QStringLiteral("12"));
    QTest::keyClick(host.spin, Qt::Key_Backspace);
    QTest::keyClick(host.spin, Qt::Key_Backspace);
    QCOMPARE(changes.count(), 6);
    // An empty field reads as 0.
    QCOMPARE(host.spin->value(), 0);
}

void TestSpinEdit::typingFilter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("expected"); // after typing at the end of "5"

    QTest::newRow("digit") << int(Qt::Key_7) << "7"
                           << "57";
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+"
                          << "5+";
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-"
                           << "5-";
    // The separator is taken from the system's locale, so the row holds where that is a comma as
    // well as where it is a point.
    QTest::newRow("decimal separator") << int(Qt::Key_Period) << QLocale::system().decimalPoint()
                                       << "5" + QLocale::system().decimalPoint();
    // Refused characters leave both the text and the caret's surroundings as they were; the row
    // expects the plain "5" back.
    QTest::newRow("letter refused") << int(Qt::Key_A) << "a"
                                    << "5";
    QTest::newRow("dollar refused") << int(Qt::Key_Dollar) << "$"
                                    << "5";
    QTest::newRow("space refused") << int(Qt::Key_Space) << " "
                                   << "5";
    // Unicode classes this character as a decimal digit, so a filter built on QChar::isDigit would
    // let it through.
    QTest::newRow("full-width digit refused") << int(Qt::Key_unknown) << QStringLiteral("１") << "5";
    QTest::newRow("enter refused") << int(Qt::Key_Return) << "\r"
                                   << "5";
    // Backspace carries a control character as its text, and the filter has to pass it on for
    // editing to work.
    QTest::newRow("backspace is a control key") << int(Qt::Key_Backspace) << "\b"
                                                << "";
}

void TestSpinEdit::typingFilter()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(QString, expected);
    Host host;
    host.spin->setText("5");
    // The mouse reason keeps the text from being selected, and the caret is then put at the end.
    // With a selection, the typed character would replace the 5 instead of following it.
    host.spin->setFocus(Qt::MouseFocusReason);
    host.spin->end(false);
    // A line edit normally emits returnPressed for Enter; the refused key must not get that far.
    QSignalSpy returns(host.spin, &QLineEdit::returnPressed);
    // Built by hand so that key code and text can be paired freely, including characters that no
    // key constant stands for.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(host.spin, &press);
    QCOMPARE(host.spin->text(), expected);
    QCOMPARE(returns.count(), 0);
}

void TestSpinEdit::pasteIsNotFiltered()
{
    Host host;
    host.spin->setText("5");
    host.spin->setFocus(Qt::TabFocusReason);
    QGuiApplication::clipboard()->setText("abc 12");
    QSignalSpy changes(host.spin, &SpinEdit::changed);
    // Focus by Tab has selected the 5, so the paste replaces it. The shortcut must pass the typing
    // filter, and the pasted letters and space go in whole.
    QTest::keyClick(host.spin, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(host.spin->text(), QStringLiteral("abc 12"));
    // The text is kept as pasted although it is no integer, and its value reads as 0.
    QCOMPARE(host.spin->value(), 0);
    // Replacing the selection is one edit for whoever listens, not a removal followed by an
    // insertion.
    QCOMPARE(changes.count(), 1);

    // Cut empties the field and reports it.
    host.spin->selectAll();
    QTest::keyClick(host.spin, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(host.spin->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc 12"));
    QCOMPARE(changes.count(), 2);
}

void TestSpinEdit::focusSelectsAllUnlessByMouse_data()
{
    QTest::addColumn<int>("reason");
    // Whether the whole text is selected once the focus has arrived.
    QTest::addColumn<bool>("selected");
    QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("handler making it active") << int(Qt::OtherFocusReason) << true;
    QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << true;
    QTest::newRow("mouse click into the text") << int(Qt::MouseFocusReason) << false;
}

void TestSpinEdit::focusSelectsAllUnlessByMouse()
{
    QFETCH(int, reason);
    QFETCH(bool, selected);
    Host host;
    host.spin->setText("123");
    // The focus is first put elsewhere, so that the next call is a real change and delivers a
    // focus event with the reason under test.
    host.other->setFocus();
    host.spin->setFocus(Qt::FocusReason(reason));
    QVERIFY(host.spin->hasFocus());
    QCOMPARE(host.spin->selectedText(), selected ? QStringLiteral("123") : QString());
}

// The field does not tidy its text when the focus goes: "0012" keeps its leading zeros instead of
// becoming 12, and no change is reported.
void TestSpinEdit::leavingChangesNothing()
{
    Host host;
    host.spin->setFocus();
    host.spin->setText("0012");
    QSignalSpy changes(host.spin, &SpinEdit::changed);
    host.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(host.spin->text(), QStringLiteral("0012"));
    QCOMPARE(changes.count(), 0);
}

void TestSpinEdit::spinButtonClick()
{
    Host host;
    host.spin->setText("10");
    QSignalSpy changes(host.spin, &SpinEdit::changed);
    QTest::mousePress(host.spin->upButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("10")); // the step comes on release
    QTest::mouseRelease(host.spin->upButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("11"));
    QTest::mouseClick(host.spin->downButton(), Qt::LeftButton);
    QTest::mouseClick(host.spin->downButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("9"));
    // One report for each step: 11, 10 and 9.
    QCOMPARE(changes.count(), 3);
    // The arrows must not take the focus themselves, or the arrow keys would stop reaching the
    // field after a click.
    QVERIFY(!host.spin->upButton()->hasFocus());
}

// The press alone moves the focus to the field and selects its text, while the number waits for
// the release. Someone who clicks an arrow can therefore go on typing a new number.
void TestSpinEdit::spinButtonPressGivesFocusAndSelects()
{
    Host host;
    host.spin->setText("42");
    host.other->setFocus();
    QTest::mousePress(host.spin->upButton(), Qt::LeftButton);
    QVERIFY(host.spin->hasFocus());
    QCOMPARE(host.spin->selectedText(), QStringLiteral("42"));
    QTest::mouseRelease(host.spin->upButton(), Qt::LeftButton);
    QCOMPARE(host.spin->text(), QStringLiteral("43"));
}

// The button's own repeat is timed here by real waits, not by a ManualClock, which is why the
// result is checked as a range.
void TestSpinEdit::spinButtonHoldRepeats()
{
    Host host;
    host.spin->setText("0");
    QTest::mousePress(host.spin->downButton(), Qt::LeftButton);
    QTest::qWait(350);
    QCOMPARE(host.spin->text(), QStringLiteral("0")); // nothing before 400 ms
    QTest::qWait(650);
    QTest::mouseRelease(host.spin->downButton(), Qt::LeftButton);
    // Steps at 400, 500, ... 1000 ms and the last one on release: 8, give or take a tick.
    const int steps = -host.spin->value();
    QVERIFY2(steps >= 7 && steps <= 9, qPrintable(QString::number(steps)));
}

void TestSpinEdit::spinButtonReleasedElsewhereAddsNoLastStep()
{
    Host host;
    host.spin->setText("5");
    SpinButton *up = host.spin->upButton();
    QTest::mousePress(up, Qt::LeftButton);
    // The pointer leaves the button while the mouse button is down. The release then lands
    // outside, and positions here are relative to the spin button.
    QTest::mouseMove(up, QPoint(-40, -40));
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(-40, -40));
    QCOMPARE(host.spin->text(), QStringLiteral("5"));
}

void TestSpinEdit::spinButtonsIgnoreOtherMouseButtons()
{
    Host host;
    host.spin->setText("5");
    host.spin->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(host.spin->upButton(), Qt::RightButton);
    QTest::mouseClick(host.spin->downButton(), Qt::MiddleButton);
    QCOMPARE(host.spin->text(), QStringLiteral("5"));
    QCOMPARE(host.spin->selectedText(), QStringLiteral("5")); // the text was not touched either
}

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // Returning false lets the event go on to the watched widget, so counting does not stop it
    // from painting.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void TestSpinEdit::anArrowRepaintsTheFieldOnce()
{
    // A step repaints the field with its new text and its caret shown; the key's release, which
    // makes a line edit show its caret again, has nothing left to repaint. Another key's release
    // still goes to the line edit. No blinking, so that no blink's paint is counted.
    const int flashTime = QApplication::cursorFlashTime();
    // The flash time is shared by the whole application, so the guard below puts it back even when
    // a failed check leaves the test early.
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    Host host;
    host.spin->setFocus();
    host.spin->setValue(30);
    QTRY_VERIFY(host.spin->hasFocus());
    PaintCounter counter;
    host.spin->installEventFilter(&counter);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        // Paints still waiting from the focus change or the previous key are let out before the
        // count starts at zero.
        QCoreApplication::processEvents();
        counter.paints = 0;
        sendKey(host.spin, QEvent::KeyPress, key, false);
        QCoreApplication::processEvents();
        // Paint requests are gathered until events are processed, so a second paint would mean
        // that the step painted once immediately and again later.
        QCOMPARE(counter.paints, 1);
        sendKey(host.spin, QEvent::KeyRelease, key, false);
        QCoreApplication::processEvents();
        // The count is not reset after the press: it still reads one because the release added
        // nothing.
        QCOMPARE(counter.paints, 1);
    }
    // One up and one down bring the value back, which shows that both keys did step.
    QCOMPARE(host.spin->value(), 30);
    counter.paints = 0;
    sendKey(host.spin, QEvent::KeyRelease, Qt::Key_Shift, false);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1); // the caret shown again, as a line edit does
}

// Qt offers a key press to shortcuts before the focused widget unless that widget claims it. The
// field must claim the plain arrows, or a window that uses them as shortcuts would take its steps
// away.
void TestSpinEdit::arrowKeysAreNotShortcuts()
{
    Host host;
    host.spin->setText("5");
    host.spin->setFocus(Qt::TabFocusReason);
    QShortcut up(Qt::Key_Up, &host.window);
    QShortcut down(Qt::Key_Down, &host.window);
    QSignalSpy taken(&up, &QShortcut::activated);
    QSignalSpy takenDown(&down, &QShortcut::activated);
    QTest::keyClick(host.spin, Qt::Key_Up);
    QTest::keyClick(host.spin, Qt::Key_Up);
    QTest::keyClick(host.spin, Qt::Key_Down);
    // From 5, two ups and one down give 6, so each of the three presses reached the field.
    QCOMPARE(host.spin->text(), QStringLiteral("6"));
    QCOMPARE(taken.count() + takenDown.count(), 0);
    // A modified arrow key still reaches a shortcut, as before.
    QShortcut ctrlUp(Qt::CTRL | Qt::Key_Up, &host.window);
    QSignalSpy takenCtrlUp(&ctrlUp, &QShortcut::activated);
    QTest::keyClick(host.spin, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(takenCtrlUp.count(), 1);
}

// The field drawn from its pixmaps must look exactly as the style draws it, in every state it
// passes through: a pixmap kept past a change of look would show here.
void TestSpinEdit::cachedLookIsTheStylesDrawing()
{
    Host host;
    host.spin->setText("10");
    SpinButton *up = host.spin->upButton();
    // The steps run in this order and each starts from the state left by the one before: the
    // button is released because it was held, and the colour changes while the focus is elsewhere.
    // The comparisons by index after the loop depend on this order too.
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"unfocused", [] {}},
        {"focused", [&] { host.spin->setFocus(Qt::TabFocusReason); }},
        {"after a step", [&] { QTest::keyClick(host.spin, Qt::Key_Up); }},
        {"spin button held", [&] { QTest::mousePress(up, Qt::LeftButton); }},
        {"spin button released", [&] { QTest::mouseRelease(up, Qt::LeftButton); }},
        {"focus elsewhere", [&] { host.other->setFocus(Qt::TabFocusReason); }},
        {"window colour changed",
         [&] {
             // The palette is set on the window and reaches the field by inheritance, so the field
             // has to notice a change that was not made on itself.
             QPalette palette = host.window.palette();
             palette.setColor(QPalette::Window, QColor(200, 220, 180));
             host.window.setPalette(palette);
         }},
        {"disabled", [&] { host.spin->setEnabled(false); }},
        {"enabled, focused again",
         [&] {
             host.spin->setEnabled(true);
             host.spin->setFocus(Qt::TabFocusReason);
         }},
        {"wider", [&] { host.spin->setMinimumWidth(120); }},
    };
    QList<QImage> cached;
    for (const auto &[name, step] : steps) {
        step();
        // Changes of layout, palette and focus may be waiting as posted events; both pictures must
        // be taken after they have arrived.
        QApplication::processEvents();
        const QImage fromPixmaps = host.spin->grab().toImage();
        // The same state is drawn a second time by the style alone, and caching goes back on
        // before the next step changes anything.
        host.spin->setLookCached(false);
        const QImage drawn = host.spin->grab().toImage();
        host.spin->setLookCached(true);
        // The name of the step serves as the failure message and tells which state went wrong.
        QVERIFY2(fromPixmaps == drawn, name);
        cached << fromPixmaps;
    }
    // The states do look different, so a stale pixmap could not pass unseen.
    QVERIFY(cached[0] != cached[1]);
    // These two pairs are the button before and while it is held, and the field before and after
    // the window's colour changed.
    QVERIFY(cached[2] != cached[3]);
    QVERIFY(cached[5] != cached[6]);
}

// A spin button must give the style what a tool button with its arrow gives it, in every state a
// field's button passes through: side by side, the two must be the same pixels.
void TestSpinEdit::spinButtonIsDrawnAsAToolButton()
{
    QWidget window;
    window.resize(120, 60);
    for (Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
        auto *ours = new SpinButton(arrow, &window);
        auto *theirs = new QToolButton(&window);
        theirs->setArrowType(arrow);
        // Focus is ruled out for both, so that a focus frame on one of them cannot make the
        // pictures differ.
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(ours), static_cast<QAbstractButton *>(theirs)})
            button->setFocusPolicy(Qt::NoFocus);
        // Both get the same size, since the style's drawing depends on it; only their places in
        // the window differ.
        ours->setGeometry(20, 20, 17, 18);
        theirs->setGeometry(60, 20, 17, 18);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Wherever the pointer is, neither button starts under it.
        ours->setAttribute(Qt::WA_UnderMouse, false);
        theirs->setAttribute(Qt::WA_UnderMouse, false);
        // Puts a button into or out of its hovered look without moving the real pointer, which
        // could be over just one of the two. The attribute and the hover event are set together,
        // as they would be with a real mouse.
        const auto hover = [](QAbstractButton *button, bool over) {
            button->setAttribute(Qt::WA_UnderMouse, over);
            const QPointF at = over ? QPointF(5, 5) : QPointF(-1, -1);
            QHoverEvent event(over ? QEvent::HoverEnter : QEvent::HoverLeave, at, button->mapToGlobal(at),
                              over ? QPointF(-1, -1) : QPointF(5, 5));
            QApplication::sendEvent(button, &event);
        };
        // Each state builds on the one before: "held under the mouse" keeps the hover set by the
        // second entry, and "held" comes after the hover was taken away.
        const std::pair<const char *, std::function<void(QAbstractButton *)>> states[] = {
            {"raised", [](QAbstractButton *) {}},
            {"under the mouse", [&](QAbstractButton *b) { hover(b, true); }},
            {"held under the mouse", [](QAbstractButton *b) { b->setDown(true); }},
            {"released", [](QAbstractButton *b) { b->setDown(false); }},
            {"mouse gone", [&](QAbstractButton *b) { hover(b, false); }},
            {"held", [](QAbstractButton *b) { b->setDown(true); }},
            {"disabled",
             [](QAbstractButton *b) {
                 // The button is let go first, so that the disabled look is not mixed with the
                 // pressed one.
                 b->setDown(false);
                 b->setEnabled(false);
             }},
        };
        QList<QImage> seen;
        for (const auto &[name, state] : states) {
            state(ours);
            state(theirs);
            QApplication::processEvents();
            const QImage ourImage = ours->grab().toImage();
            QVERIFY2(ourImage == theirs->grab().toImage(), name);
            seen << ourImage;
        }
        // The states look different, so the comparison could tell one from another.
        QVERIFY(seen[0] != seen[1] && seen[1] != seen[2] && seen[0] != seen[5] && seen[0] != seen[6]);
        // The next arrow's pair is placed at the same spots in the same window, so this one has to
        // go first.
        delete ours;
        delete theirs;
    }
}

// Widgets need a QApplication, which this macro creates for the tests.
QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
