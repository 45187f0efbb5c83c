// How both programs show a cell in a message: control and invisible characters escaped by one
// rule, so that a cell cannot send commands to the terminal or hide what tells two names apart.
#include "analysis/summary.h"
#include "analysis/summarytable.h"
#include "common/visibletext.h"
#include "record/calibration.h"
#include "record/design.h"
#include "record/results.h"
#include "record/resultsreader.h"

#include <QTest>

namespace {

// What a terminal would act on or not show: C0 controls, DEL, C1 controls, format characters.
bool holdsHidden(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.category() == QChar::Other_Format)
            return true;
    return false;
}

// A results file of one participant: one trial from each start, so that there is no warning but
// the one asked for.
QByteArray resultsWith(const QString &participant, const QString &condition, std::int32_t secondStart)
{
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    r.trialStarted = r.runStarted;
    r.testSide = 30;
    r.inducingSide = 120;
    r.adjustedSize = 33;
    r.firstChangeMs = 100;
    r.version = QStringLiteral("1.1.0");
    r.condition = condition;
    QByteArray bytes = resultsHeader();
    for (const std::int32_t start : {10, secondStart}) {
        ++r.trial;
        r.startSize = start;
        bytes += r.line();
    }
    return bytes;
}

} // namespace

class TestVisibleText : public QObject
{
    Q_OBJECT
private slots:
    void escapes_data();
    void escapes();
    void bothProgramsQuoteACellAlike_data();
    void bothProgramsQuoteACellAlike();
    void summaryShowsOldIdsEscaped();
    void calibrationMessagesQuoteEscaped();
};

void TestVisibleText::escapes_data()
{
    // The expected texts are the characters' code points as the Unicode charts give them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") << "a\\x00b";
    QTest::newRow("ESC [2J, which clears a terminal") << "\x1b[2J"
                                                      << "\\x1B[2J";
    QTest::newRow("BEL") << "ring\a"
                         << "ring\\x07";
    QTest::newRow("tab and line feed") << "a\tb\n"
                                       << "a\\x09b\\x0A";
    QTest::newRow("DEL") << "x\x7f"
                         << "x\\x7F";
    QTest::newRow("C1 control NEL") << QStringLiteral("x\u0085") << "x\\x85";
    QTest::newRow("zero-width space") << QStringLiteral("P\u200B01") << "P\\u200B01";
    QTest::newRow("word joiner and BOM") << QStringLiteral("\u2060P\uFEFF") << "\\u2060P\\uFEFF";
    QTest::newRow("right-to-left override") << QStringLiteral("a\u202Ecba") << "a\\u202Ecba";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
    QTest::newRow("tag character beyond U+FFFF") << QStringLiteral("a\U000E0041") << "a\\U000E0041";
    QTest::newRow("a lone surrogate by its value") << QString(QChar(0xD800)) << "\\uD800";
    QTest::newRow("Japanese, accents and emoji stay")
        << QStringLiteral("誘導 é e\u0301 😀 👍🏽") << QStringLiteral("誘導 é e\u0301 😀 👍🏽");
    QTest::newRow("a backslash stays") << "a\\b"
                                       << "a\\b";
}

void TestVisibleText::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(text), shown);
    QVERIFY(!holdsHidden(visibleText(text)));
}

void TestVisibleText::bothProgramsQuoteACellAlike_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("shown");
    QTest::newRow("NUL") << QByteArray("1\0", 2) << "1\\x00";
    QTest::newRow("ESC [2J") << QByteArray("\x1b[2J") << "\\x1B[2J";
    QTest::newRow("BEL") << QByteArray("7\a") << "7\\x07";
    QTest::newRow("DEL") << QByteArray("\x7f") << "\\x7F";
    QTest::newRow("zero-width space") << QByteArray("1\xe2\x80\x8b") << "1\\u200B";
}

void TestVisibleText::bothProgramsQuoteACellAlike()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, shown);
    // zelqor: a design's side.
    QList<Condition> conditions;
    QString designError;
    const QByteArray design =
        "condition,test_side,inducing_side,start_1,start_2,repeats\r\na,30," + cell + ",10,60,2\r\n";
    QVERIFY(!parseDesign(QStringLiteral("d.csv"), design, &conditions, &designError));
    QCOMPARE(designError,
             QStringLiteral("d.csv:2: inducing_side '%1' is not a whole number from 1 to 100000").arg(shown));

    // zelqor-summary: a results file's adjusted size.
    const QByteArray good = resultsWith(QStringLiteral("P01"), QString(), 60);
    const QList<QByteArray> lines = good.split('\n');
    QList<QByteArray> cells = lines[1].chopped(1).split(',');
    cells[resultsColumns().indexOf(QStringLiteral("adjusted_size"))] = cell;
    const ResultsReading reading = readResults(QStringLiteral("r.csv"), lines[0] + '\n' + cells.join(',') + "\r\n");
    QCOMPARE(reading.error, QStringLiteral("r.csv:2: adjusted_size '%1' is not an integer").arg(shown));
}

void TestVisibleText::summaryShowsOldIdsEscaped()
{
    // An ID and a condition this program no longer writes, in a file of an earlier run: both are
    // shown escaped in the warning and in the table, and the table stays aligned.
    const QString id = QStringLiteral("P\u200B05\x1b[2J");
    const QString condition = QStringLiteral("i\u202E120");
    const ResultsReading reading = readResults(QStringLiteral("r.csv"), resultsWith(id, condition, 10));
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    const QList<SummaryLine> lines = summarise(reading.trials);
    const QStringList warnings = unbalancedWarnings(lines);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QStringLiteral("warning: participant 'P\\u200B05\\x1B[2J', i\\u202E120 (")),
             qPrintable(warnings.first()));
    const QString table = tableText(participantTable(lines));
    QVERIFY2(!holdsHidden(QString(table).remove(u'\n')), qPrintable(table));
    const QStringList rows = table.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(rows.size() >= 2);
    QVERIFY2(rows[1].startsWith(QStringLiteral("P\\u200B05\\x1B[2J  ")), qPrintable(rows[1]));
    for (const QString &row : rows)
        QCOMPARE(row.size(), rows.first().size());
}

void TestVisibleText::calibrationMessagesQuoteEscaped()
{
    // The store's text is the user's too: a value or a name it quotes is shown the same way.
    Calibrations entries;
    QStringList problems;
    QString error;
    QVERIFY(parseCalibrations(QStringLiteral("s.ini"), "[a]\npx_per_mm=\x1b[2J\n", &entries, &problems, &error));
    QCOMPARE(problems,
             QStringList{QStringLiteral("s.ini:1: px_per_mm '\\x1B[2J' is not a number from 0.5 to 100; the entry is "
                                        "left out")});
    QVERIFY(!parseCalibrations(QStringLiteral("s.ini"), "[a]\nco\alour=1\n", &entries, &problems, &error));
    QCOMPARE(error, QStringLiteral("s.ini:2: unknown value 'co\\x07lour'"));
}

QTEST_GUILESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
