// The start dialog on a study folder with sessions in it, driven as an experimenter drives it:
// typing the ID into the focused field, Enter, the answer to a question, Esc.
#include "app/startdialog.h"
#include "testsupport.h"

#include "common/texts.h"
#include "record/results.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QTranslator>

namespace {

// Builds a results file in memory: the header, then one line per trial numbered from 1 to rows.
// With rows 0 only the header comes back. The number of rows is what sets the fixtures apart: 4
// rows match kPlanned, 2 rows make a session that was cut short.
QByteArray resultsWithRows(const QString &participant, int rows)
{
    QByteArray text = resultsHeader();
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    // A fixed UTC offset of nine hours, so the written times do not depend on the time zone of the
    // machine running the test.
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    r.startField = 1;
    r.startSize = 10;
    r.testSide = 30;
    r.inducingSide = 60;
    // The same record is reused, so only the trial number and its start time change from row to
    // row. Row 1 starts 10 seconds after the run, at 09:00:10, and row 4 at 09:00:40.
    for (int k = 1; k <= rows; ++k) {
        r.trial = k;
        r.trialStarted = r.runStarted.addSecs(10 * k);
        text += r.line();
    }
    return text;
}

// A study of 4 trials balancing the test's position, with P01 done, P02 cut short after 2 trials,
// and P03 in the pilot folder only.
constexpr qint64 kPlanned = 4;

// Tests UTF-16 units against U+3000, below which Latin letters, digits and common punctuation lie;
// kana and kanji lie above it. A hiragana letter such as U+3042 is reported, an ampersand at
// U+0026 is not. Empty text gives false.
bool hasJapanese(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

} // namespace

// Each test function builds its own dialog, but they all share the folder and the study that
// initTestCase prepares. The expected sessions and cells follow from the files in that folder, so
// adding or removing a results file there changes the rows of both data tables.
class TestStartDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typingShowsSessionAndCell_data();
    void typingShowsSessionAndCell();
    void enterStarts_data();
    void enterStarts();
    void escapeOrCancelLeaves_data();
    void escapeOrCancelLeaves();
    void shortSessionWithNothingLeftIsCompleted();
    void inEnglish();

private:
    std::unique_ptr<StartDialog> shownDialog();
    // Presses Enter in the ID field, answers the box that comes up with the named button (none:
    // no box is expected) and returns the box's objectName and text ("" when none came up).
    QStringList pressEnter(StartDialog &dialog, const QString &answer);

    // Holds the study on disk and removes it when the test object is destroyed, so it has to live
    // as long as any dialog that reads from it.
    QTemporaryDir m_dir;
    StudyFile m_study;
};

// Qt Test runs this once before the other test functions; if a check fails here, they are not run.
void TestStartDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    // mkpath creates data and data/pilot in one call; both must exist before the results files are
    // written.
    QVERIFY(dir.mkpath(QStringLiteral("data/pilot")));
    // Two conditions, two start values and one repeat: 2 x 2 x 1 = 4, the number kPlanned states.
    QVERIFY(writeFileBytes(dir.filePath("design.csv"), "condition,test_side,inducing_side,start_1,start_2,repeats\n"
                                                       "near,30,60,10,60,1\nfar,30,120,10,60,1\n"));
    QVERIFY(writeFileBytes(dir.filePath("study.ini"), "name = Surround\ndesign = design.csv\nblocks = 2\n"
                                                      "display = observer\ncounterbalance = test_position\n"));
    QVERIFY(writeFileBytes(dir.filePath("data/P01_1_20261216-090000.csv"), resultsWithRows("P01", 4)));
    QVERIFY(writeFileBytes(dir.filePath("data/P02_1_20261216-100000.csv"), resultsWithRows("P02", 2)));
    // A full session like P01's, but in the pilot folder, so it must count only while the pilot
    // box is checked.
    QVERIFY(writeFileBytes(dir.filePath("data/pilot/P03_1_20261216-080000.csv"), resultsWithRows("P03", 4)));
    QString error;
    // Read last, when the design file that study.ini names is already in place.
    QVERIFY2(readStudyFile(dir.filePath("study.ini"), &m_study, &error), qPrintable(error));
}

std::unique_ptr<StartDialog> TestStartDialog::shownDialog()
{
    auto dialog = std::make_unique<StartDialog>(m_study, kPlanned);
    dialog->show();
    dialog->activateWindow();
    // Key presses and focus checks need an active window. QVERIFY cannot be used here, because on
    // failure it returns without a value; a warning is left in the log instead, and the caller's
    // own checks fail.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("the dialog did not become active");
    return dialog;
}

QStringList TestStartDialog::pressEnter(StartDialog &dialog, const QString &answer)
{
    // Two empty strings from the start, so that first() and last() are valid for callers even when
    // no box comes up.
    QStringList seen{QString(), QString()};
    // Queued before the key press, because a modal box keeps keyClick from returning until it is
    // closed; the timer then fires inside the box's own event loop and answers it from there.
    QTimer::singleShot(0, &dialog, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Name and text are copied before any button is pressed, since the box may be gone
        // afterwards.
        seen = QStringList{box->objectName(), box->text()};
        // Enter goes to the box itself and so tests its default button. Where no button has the
        // given name, the box is rejected, as an open one would block the test for good.
        if (answer == u"Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (QPushButton *button = box->findChild<QPushButton *>(answer))
            button->click();
        else
            box->reject();
    });
    QTest::keyClick(dialog.findChild<QLineEdit *>("participantEdit"), Qt::Key_Return);
    // When no box came up, the timer may still be pending. It has to run now, while the local
    // variables it holds by reference still exist.
    QCoreApplication::processEvents();
    return seen;
}

void TestStartDialog::typingShowsSessionAndCell_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pilot");
    QTest::addColumn<QString>("session"); // empty: none shown
    QTest::addColumn<int>("cell");        // 0: none shown
    QTest::addColumn<bool>("refused");    // the reason shown
    QTest::newRow("a new ID: the next cell") << "P09" << false << "1" << 1 << false;
    // Session and cell move separately: P01 has session 1 on file, so the next is 2, while the
    // cell stays the one it had.
    QTest::newRow("the completed ID keeps its cell") << "P01" << false << "2" << 1 << false;
    QTest::newRow("the ID cut short keeps its cell") << "P02" << false << "2" << 2 << false;
    QTest::newRow("spaces around the ID are not part of it") << " P02 " << false << "2" << 2 << false;
    QTest::newRow("IDs differ by case") << "p01" << false << "1" << 1 << false;
    // The pilot folder holds P03 alone, in cell 1, so P01 counts as new there: session 1, and the
    // next cell, 2.
    QTest::newRow("pilot: a real ID is new there") << "P01" << true << "1" << 2 << false;
    QTest::newRow("pilot: its own sessions count") << "P03" << true << "2" << 1 << false;
    QTest::newRow("a slash is refused") << "a/b" << false << "" << 0 << true;
    QTest::newRow("a backslash is refused") << "a\\b" << false << "" << 0 << true;
    QTest::newRow("two dots are refused") << ".." << false << "" << 0 << true;
    // An empty field is not an error: no session, no cell and no reason are shown, yet the start
    // button stays disabled.
    QTest::newRow("nothing typed") << "" << false << "" << 0 << false;
}

void TestStartDialog::typingShowsSessionAndCell()
{
    QFETCH(QString, typed);
    QFETCH(bool, pilot);
    QFETCH(QString, session);
    QFETCH(int, cell);
    QFETCH(bool, refused);
    const auto dialog = shownDialog();
    auto *edit = dialog->findChild<QLineEdit *>("participantEdit");
    QVERIFY(edit);
    // Retries until focus arrives, which can be a little after the window is activated.
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Clicks near the left edge, on the check indicator; the default centre of a wide check box
    // can lie beyond its clickable part.
    if (pilot)
        QTest::mouseClick(dialog->findChild<QCheckBox *>("pilotCheck"), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(dialog->pilot(), pilot);
    QTest::keyClicks(edit, typed);
    QCOMPARE(dialog->findChild<QLabel *>("sessionValue")->text(), session);
    const QString cellText = dialog->findChild<QLabel *>("cellValue")->text();
    if (cell > 0) {
        QCOMPARE(dialog->cell().number, cell);
        // For cell 2 the text must contain "2 / 2" and the wording for the test on the right.
        QVERIFY2(cellText.contains(QStringLiteral("%1 / 2").arg(cell)), qPrintable(cellText));
        QVERIFY2(cellText.contains(cell == 1 ? texts::testOnLeft() : texts::testOnRight()), qPrintable(cellText));
    } else {
        QVERIFY(cellText.isEmpty());
    }
    QCOMPARE(dialog->findChild<QLabel *>("problemLabel")->isVisible(), refused);
    // An expected session exists exactly for the usable IDs, so it also tells whether starting is
    // allowed.
    QCOMPARE(dialog->findChild<QPushButton *>("startButton")->isEnabled(), !session.isEmpty());
    QCOMPARE(dialog->dataFolder(), pilot ? m_dir.filePath("data/pilot") : m_dir.filePath("data"));
}

void TestStartDialog::enterStarts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer"); // the button that answers the box; empty: no box
    QTest::addColumn<QString>("box");    // the box that must come up; empty: none
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("session");
    QTest::addColumn<bool>("resume");
    QTest::newRow("a new ID starts at once") << "P09"
                                             << ""
                                             << "" << true << 1 << false;
    QTest::newRow("a completed ID: the same person") << "P01"
                                                     << "samePersonButton"
                                                     << "samePersonBox" << true << 2 << false;
    // In rows that are not accepted, the session and resume values are not compared; the test
    // returns before reaching them.
    QTest::newRow("a completed ID: back to the ID") << "P01"
                                                    << "backButton"
                                                    << "samePersonBox" << false << 2 << false;
    // The default button must be the one that goes back, so pressing Enter twice does not start a
    // second session.
    QTest::newRow("a completed ID: Enter in the box goes back") << "P01"
                                                                << "Enter"
                                                                << "samePersonBox" << false << 2 << false;
    // Resuming keeps session number 1, while a new session for the same ID gets 2.
    QTest::newRow("cut short: resume it") << "P02"
                                          << "resumeButton"
                                          << "resumeBox" << true << 1 << true;
    QTest::newRow("cut short: a new session") << "P02"
                                              << "newSessionButton"
                                              << "resumeBox" << true << 2 << false;
    QTest::newRow("cut short: back to the ID") << "P02"
                                               << "backButton"
                                               << "resumeBox" << false << 2 << false;
    QTest::newRow("a refused ID does not start") << "P/1"
                                                 << ""
                                                 << "" << false << 1 << false;
}

void TestStartDialog::enterStarts()
{
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(QString, box);
    QFETCH(bool, accepted);
    QFETCH(int, session);
    QFETCH(bool, resume);
    const auto dialog = shownDialog();
    auto *edit = dialog->findChild<QLineEdit *>("participantEdit");
    QTest::keyClicks(edit, typed);
    const QStringList seen = pressEnter(*dialog, answer);
    QCOMPARE(seen.first(), box);
    QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
    // A dialog that is still open also has the result Rejected, which is 0, so visibility is what
    // shows that it stayed open.
    QCOMPARE(dialog->isVisible(), !accepted);
    if (!accepted) {
        // Back at the ID, ready to be typed over.
        QCOMPARE(dialog->focusWidget(), edit);
        QCOMPARE(edit->text(), typed);
        // After a question the whole ID is selected, so the next key replaces it. A refused ID
        // brings no question, and its selection is not checked.
        if (!box.isEmpty())
            QCOMPARE(edit->selectedText(), typed);
        return;
    }
    QCOMPARE(dialog->participant(), typed);
    QCOMPARE(dialog->pilot(), false);
    QCOMPARE(dialog->session(), session);
    QCOMPARE(dialog->resume(), resume);
    QCOMPARE(dialog->resumePath(), resume ? m_dir.filePath("data/P02_1_20261216-100000.csv") : QString());
}

void TestStartDialog::escapeOrCancelLeaves_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("Cancel") << false;
}

void TestStartDialog::escapeOrCancelLeaves()
{
    QFETCH(bool, escape);
    const auto dialog = shownDialog();
    auto *edit = dialog->findChild<QLineEdit *>("participantEdit");
    QTest::keyClicks(edit, QStringLiteral("P09"));
    if (escape)
        QTest::keyClick(edit, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    // Rejected is also the result before anything happens; only together with the visibility check
    // does this show that the dialog was left.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
}

// Every text of the dialog and its questions is translated, and fits its control.
void TestStartDialog::shortSessionWithNothingLeftIsCompleted()
{
    // P02's file holds fewer rows than planned; where the plan says nothing is left to run (a
    // staircase that ended early), the ID counts as completed: asked whether it is the same person,
    // never offered to resume. The question goes only to the last session's file.
    QStringList asked;
    // Built here and not by shownDialog, which passes no callback. The list is declared first
    // because the callback holds it by reference and must not outlive it.
    StartDialog dialog(m_study, kPlanned, [&asked](const QString &path) {
        asked << path;
        return true;
    });
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit *>("participantEdit"), QStringLiteral("P02"));
    // Without this check the loop below would pass even if the callback were never called.
    QVERIFY(!asked.isEmpty());
    for (const QString &path : std::as_const(asked))
        QCOMPARE(path, QDir(m_dir.path()).filePath(QStringLiteral("data/P02_1_20261216-100000.csv")));
    // The same file leads to resumeBox in enterStarts, where no callback is given; here the answer
    // true turns the question into samePersonBox.
    QCOMPARE(pressEnter(dialog, QStringLiteral("samePersonButton")).first(), QStringLiteral("samePersonBox"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.resume());
    QCOMPARE(dialog.session(), 2);
}

void TestStartDialog::inEnglish()
{
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/zelqor_en.qm")));
    // Installed before the dialog is built, so the texts looked up during construction are already
    // English.
    QCoreApplication::installTranslator(&english);
    const auto dialog = shownDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Start a session"));
    QCOMPARE(dialog->findChild<QPushButton *>("startButton")->text(), QStringLiteral("&Start"));
    auto *edit = dialog->findChild<QLineEdit *>("participantEdit");
    // A known ID fills the session and cell labels, so the loop below checks their texts too.
    QTest::keyClicks(edit, QStringLiteral("P01"));
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        QVERIFY2(!hasJapanese(label->text()), qPrintable(label->text()));
        // The ampersand marks a shortcut key and is not drawn, so it is left out of the measured
        // width. Labels that wrap may be narrower than their text.
        QVERIFY2(label->width() >= QFontMetrics(label->font()).horizontalAdvance(label->text().remove(u'&')) ||
                     label->wordWrap(),
                 qPrintable(label->text()));
    }
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        QVERIFY2(!hasJapanese(button->text()), qPrintable(button->text()));
    const QString completed = pressEnter(*dialog, QStringLiteral("backButton")).last();
    // The 2 in the text is the number the new session would get, one after the completed session
    // on file.
    QCOMPARE(completed, QStringLiteral("ID P01 already has a completed session.\nIs this a new session (2) of the "
                                       "same person?"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("a/b"));
    QCOMPARE(dialog->findChild<QLabel *>("problemLabel")->text(),
             QStringLiteral("This ID cannot name a file (no / or \\, no control characters)"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("P02"));
    const QString resume = pressEnter(*dialog, QStringLiteral("backButton")).last();
    // The question's text is already copied, so the translator can go before the comparison, which
    // returns from the function if it fails.
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(resume, QStringLiteral("Session 1 of ID P02 stopped after 2 of 4 trials.\nResume it?"));
}

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestStartDialog)
#include "tst_startdialog.moc"
