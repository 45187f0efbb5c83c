// The summary's tables: a small session worked by hand, missing calibrations, groups by
// condition, and the table across participants worked by hand and with too few to test.
#include "summaryfixtures.h"

#include <QTest>

#include <cmath>

class TestSummaryTable : public QObject
{
    Q_OBJECT
private slots:
    void handWorkedSession();
    void missingCalibrationGivesEmptyCells();
    void groupsByCondition_data();
    void groupsByCondition();
    void acrossHandWorked();
    void acrossWithTooFewToTest_data();
    void acrossWithTooFewToTest();
    void csvColumnsDoNotDependOnTheData_data();
    void csvColumnsDoNotDependOnTheData();
    void wideTable();
};

void TestSummaryTable::handWorkedSession()
{
    const ResultsReading reading = readResults("fixture.csv", fixture());
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    const QList<SummaryLine> lines = summarise(reading.trials);
    QCOMPARE(lines.size(), 5); // P1: 10, 60, all; 被験者Ｂ: 10, all
    // 被験者Ｂ has trials from one starting size only: the table says so in a column of its own.
    const SummaryTable table = participantTable(lines);
    QCOMPARE(table.printedColumns(), kPlainColumns + QStringList{"balanced"});
    QCOMPARE(table.columns, kParticipantCsvColumns);

    // From 10 px: (33 + 31) / 2 = 32; SD sqrt((1 + 1) / 1) = 1.41; CE 32 - 30 = 2; 2 / 30 = 6.67 %;
    // 32 px / 4 = 8 mm, 2 * atan(8 / 1146) = 0.800 degrees.
    QCOMPARE(printedCells(table, 0), (QStringList{"P1", "30", "120", "10", "2", "32.00", fixed(std::sqrt(2.0), 2),
                                                  "32.00", "2.00", "6.67", "8.000", "0.500", "0.800", "0.050", "1"}));
    // From 60 px: (37 + 35 + 39) / 3 = 37; SD sqrt((0 + 4 + 4) / 2) = 2; CE 7; 23.33 %; 9.25 mm.
    QCOMPARE(printedCells(table, 1), (QStringList{"P1", "30", "120", "60", "3", "37.00", "2.00", "37.00", "7.00",
                                                  "23.33", "9.250", "1.750", "0.925", "0.175", "1"}));
    // All: mean 175 / 5 = 35 and SD sqrt((4 + 4 + 16 + 0 + 16) / 4) = 3.16, but the PSE is the
    // mean of the two means, (32 + 37) / 2 = 34.5: CE 4.5, 15 %, 8.625 mm.
    QCOMPARE(printedCells(table, 2), (QStringList{"P1", "30", "120", "all", "5", "35.00", "3.16", "34.50", "4.50",
                                                  "15.00", "8.625", "1.125", "0.862", "0.112", "1"}));
    // One trial: no SD (an empty cell, not 0); no calibration: no mm, no degrees.
    QCOMPARE(printedCells(table, 3), (QStringList{QStringLiteral("被験者Ｂ"), "30", "120", "10", "1", "29.00", "",
                                                  "29.00", "-1.00", "-3.33", "", "", "", "", "0"}));
    // The CSV's own cells: the direction of approach beside a numeric start_size, which the line
    // of all trials leaves empty.
    const qsizetype start = table.columns.indexOf("start_size"), direction = table.columns.indexOf("direction");
    QCOMPARE(table.fullRows[0][start], QStringLiteral("10"));
    QCOMPARE(table.fullRows[0][direction], QStringLiteral("up"));
    QCOMPARE(table.fullRows[1][direction], QStringLiteral("down"));
    QCOMPARE(table.fullRows[2][start], QString());
    QCOMPARE(table.fullRows[2][direction], QStringLiteral("all"));
    QCOMPARE(table.cell(2, "display"), QStringLiteral("window"));
    // Its all line keeps its arithmetic, the one start's mean, and is flagged as not balanced.
    QCOMPARE(table.cell(4, "start_size"), QStringLiteral("all"));
    QCOMPARE(table.cell(4, "pse"), QStringLiteral("29.00"));
    QCOMPARE(table.cell(4, "balanced"), QStringLiteral("0"));
    QCOMPARE(unbalancedWarnings(lines),
             QStringList{QStringLiteral("warning: participant '被験者Ｂ', test 30 px, inducing 120 px: trials from one "
                                        "starting size only (10); its all line is not balanced over the directions "
                                        "of approach (balanced 0)")});
}

void TestSummaryTable::missingCalibrationGivesEmptyCells()
{
    // Only px_per_mm: millimetres, no degrees. Mixed calibrations in one group: neither.
    const QByteArray onlyPx = resultsHeader() + row("P", 1, 10, 40, "4") + row("P", 2, 60, 44, "4");
    const QByteArray mixed = resultsHeader() + row("P", 1, 10, 40, "4", "573") + row("P", 2, 60, 44, "5", "573");
    for (const auto &[data, mm] : {std::pair{onlyPx, true}, std::pair{mixed, false}}) {
        const ResultsReading reading = readResults("f.csv", data);
        QVERIFY(reading.ok());
        const SummaryTable table = participantTable(summarise(reading.trials));
        const qsizetype all = table.rows.size() - 1;
        QCOMPARE(table.cell(all, "pse_mm").isEmpty(), !mm);
        QCOMPARE(table.cell(all, "ce_mm").isEmpty(), !mm);
        QCOMPARE(table.cell(all, "pse_deg"), QString());
        QCOMPARE(table.cell(all, "ce_deg"), QString());
    }
}

void TestSummaryTable::groupsByCondition_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("groups"); // each "all" line's condition and test position cells (always filled)

    QStringList withName = kPlainColumns, withPosition = kPlainColumns, withBoth = kPlainColumns;
    withName.insert(1, "condition");
    withPosition.insert(3, "test_position");
    withBoth.insert(1, "condition");
    withBoth.insert(4, "test_position");

    auto trial = [](int number, int start, const QString &condition, bool right) {
        TrialRecord r = record("P", number, start, 33 + number);
        r.condition = condition;
        r.testOnRight = right;
        return r.line();
    };
    QTest::newRow("no design: the columns as they always were")
        << resultsHeader() + trial(1, 10, "", false) + trial(2, 60, "", false) << kPlainColumns << QStringList{"|left"};
    QTest::newRow("two names with the same sizes are two conditions")
        << resultsHeader() + trial(1, 10, "a", false) + trial(2, 10, "b", false) + trial(3, 60, "a", false) +
               trial(4, 60, "b", false)
        << withName << QStringList{"a|left", "b|left"};
    QTest::newRow("one name on either side is two conditions")
        << resultsHeader() + trial(1, 10, "a", false) + trial(2, 10, "a", true) + trial(3, 60, "a", true) +
               trial(4, 60, "a", false)
        << withBoth << QStringList{"a|left", "a|right"};
    QTest::newRow("the test on the right without a name")
        << resultsHeader() + trial(1, 10, "", true) + trial(2, 60, "", true) << withPosition << QStringList{"|right"};
}

void TestSummaryTable::groupsByCondition()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, groups);
    const ResultsReading reading = readResults("f.csv", file);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    const SummaryTable table = participantTable(summarise(reading.trials));
    QCOMPARE(table.printedColumns(), columns);
    QCOMPARE(table.columns, kParticipantCsvColumns);
    QStringList read;
    for (qsizetype k = 0; k < table.rows.size(); ++k)
        if (table.cell(k, "start_size") == u"all")
            read << table.cell(k, "condition") + u'|' + table.cell(k, "test_position");
    QCOMPARE(read, groups);
    // Each group is its own: two trials, one per starting size, and so balanced.
    for (qsizetype k = 0; k < table.rows.size(); ++k)
        if (table.cell(k, "start_size") == u"all")
            QCOMPARE(table.cell(k, "n"), QStringLiteral("2"));

    // The table across participants keeps and drops the same two columns, by the same rule.
    const SummaryTable across = acrossTable(summariseAcross(summarise(reading.trials), 0.95).lines);
    for (const char *column : {"condition", "test_position"})
        QCOMPARE(across.printedColumns().contains(QLatin1String(column)), columns.contains(QLatin1String(column)));
    QCOMPARE(across.columns, kAcrossCsvColumns);
    QCOMPARE(across.columns.size(), across.textColumns.size());
    QStringList acrossRead;
    for (qsizetype k = 0; k < across.rows.size(); ++k) {
        QCOMPARE(across.rows[k].size(), across.columns.size());
        acrossRead << across.cell(k, "condition") + u'|' + across.cell(k, "test_position");
    }
    QCOMPARE(acrossRead, groups);
}

void TestSummaryTable::acrossHandWorked()
{
    const QList<SummaryLine> lines = studyLines();
    // B's i120 line: the PSE is the mean of the two starting sizes' means, not of the trials.
    const SummaryTable perParticipant = participantTable(lines);
    for (qsizetype k = 0; k < perParticipant.rows.size(); ++k)
        if (perParticipant.cell(k, "participant") == u"B" && perParticipant.cell(k, "condition") == u"i120" &&
            perParticipant.cell(k, "start_size") == u"all") {
            QCOMPARE(perParticipant.cell(k, "mean"), QStringLiteral("35.20"));
            QCOMPARE(perParticipant.cell(k, "pse"), QStringLiteral("35.00"));
        }

    const AcrossSummary across = summariseAcross(lines, 0.95);
    QCOMPARE(across.warnings, QStringList());
    QCOMPARE(across.lines.size(), 2);
    QStringList pses;
    for (const ParticipantPse &p : across.lines[1].participants)
        pses << p.participant + u' ' + QString::number(p.pse);
    QCOMPARE(pses, (QStringList{"A 34", "B 35", "C 36"})); // A's practice trial left out

    const SummaryTable table = acrossTable(across.lines);
    QCOMPARE(table.printedColumns(), kAcrossColumns);
    QCOMPARE(printedCells(table, 0), (QStringList{"i60",   "30",    "60",     "3",     "33.00", "2.00",  "1.15",
                                                  "0.95",  "28.03", "37.97",  "3.00",  "-1.97", "7.97",  "10.00",
                                                  "2.598", "2",     "0.1217", "8.250", "0.750", "0.825", "0.075"}));
    QCOMPARE(printedCells(table, 1), (QStringList{"i120",  "30",    "120",     "3",    "35.00", "1.00", "0.58",
                                                  "0.95",  "32.52", "37.48",   "5.00", "2.52",  "7.48", "16.67",
                                                  "8.660", "2",     "0.01307", "",     "",      "",     ""}));
    // The p value to more digits than the table shows.
    QVERIFY(std::abs(*across.lines[0].p - 0.121690) < 1e-6);
    QVERIFY(std::abs(*across.lines[1].p - 0.013072) < 1e-6);
}

void TestSummaryTable::acrossWithTooFewToTest_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("cells"); // of the i60 line

    // A alone: PSE 31, CE 1 = 3.33 %, 7.750 mm; nothing to spread or test.
    QByteArray onlyA = resultsHeader();
    for (const QByteArray &line : studyFixture().split('\n'))
        if (line.startsWith("A,"))
            onlyA += line + '\n';
    QTest::newRow("one participant: no SD, interval or test")
        << onlyA << QStringList{"i60", "30", "60",   "1", "31.00", "", "",      "0.95",  "",      "",     "1.00",
                                "",    "",   "3.33", "",  "",      "", "7.750", "0.250", "0.775", "0.025"};
    // A and E, both PSE 31: no spread, so the interval is the mean itself and t would be infinite.
    QTest::newRow("two participants with the same PSE: no test")
        << onlyA + studyTrial("E", 1, "i60", 10, 30).line() + studyTrial("E", 2, "i60", 60, 32).line()
        << QStringList{"i60",  "30",   "60",   "2", "31.00", "0.00", "0.00",  "0.95",  "31.00", "31.00", "1.00",
                       "1.00", "1.00", "3.33", "",  "",      "",     "7.750", "0.250", "0.775", "0.025"};
}

void TestSummaryTable::acrossWithTooFewToTest()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, cells);
    const SummaryTable table = acrossTable(summariseAcross(studyLines(file), 0.95).lines);
    QCOMPARE(table.printedColumns(), kAcrossColumns);
    QCOMPARE(printedCells(table, 0), cells);
}

void TestSummaryTable::csvColumnsDoNotDependOnTheData_data()
{
    QTest::addColumn<QByteArray>("file");

    // One participant without a design or calibration, every group balanced: the columns a
    // terminal's table leaves out are still in the CSV.
    QTest::newRow("one participant, plain") << resultsHeader() + row("P", 1, 10, 33) + row("P", 2, 60, 37);
    // Forty participants with names, the test on either side, calibrations, two sessions, a
    // group from one starting size: every column applies somewhere.
    QByteArray forty = resultsHeader();
    for (int p = 0; p < 40; ++p) {
        for (int k = 0; k < 4; ++k) {
            TrialRecord r = studyTrial(QStringLiteral("P%1").arg(p), k + 1, k < 2 ? "i60" : "i120",
                                       k % 2 || p == 7 ? 10 : 60, 30 + (p + k) % 5);
            r.testOnRight = p % 2;
            r.session = 1 + p % 3 + (k == 3 && p == 5);
            forty += r.line();
        }
    }
    QTest::newRow("forty participants, every column applies") << forty;
}

void TestSummaryTable::csvColumnsDoNotDependOnTheData()
{
    QFETCH(QByteArray, file);
    const ResultsReading reading = readResults("f.csv", file);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    const QList<SummaryLine> lines = summarise(reading.trials);
    const SummaryTable perParticipant = participantTable(lines);
    const SummaryTable across = acrossTable(summariseAcross(lines, 0.95).lines);
    for (const auto &[table, columns] :
         {std::pair{&perParticipant, kParticipantCsvColumns}, std::pair{&across, kAcrossCsvColumns}}) {
        QCOMPARE(table->columns, columns);
        QCOMPARE(tableCsv(*table).left(tableCsv(*table).indexOf('\r')), columns.join(u',').toUtf8());
        QVERIFY(!table->fullRows.isEmpty());
        for (const QStringList &row : table->fullRows)
            QCOMPARE(row.size(), columns.size());
    }
    // start_size is a number or empty, never a word; the direction says which line it is.
    const qsizetype start = perParticipant.columns.indexOf("start_size");
    const qsizetype direction = perParticipant.columns.indexOf("direction");
    for (const QStringList &row : perParticipant.fullRows) {
        bool number = false;
        row[start].toInt(&number);
        QCOMPARE(number, row[direction] != u"all");
        QVERIFY(row[start].isEmpty() || number);
    }
}

void TestSummaryTable::wideTable()
{
    auto condition = [](const QString &name, int inducing, bool right, Method method = Method::Adjustment) {
        AcrossLine l;
        l.condition = SummaryCondition{name, 30, inducing, right, method};
        return l;
    };
    QList<AcrossLine> lines{condition("i60", 60, false), condition("big one", 120, false),
                            condition("", 120, true, Method::Staircase), condition("i60", 60, true),
                            condition("2x", 90, false)};
    lines[0].participants = {{"B", 31.25, {"1"}}, {"A", 1.0 / 3, {"2"}}};
    lines[1].participants = {{"A", 33, {"1"}}};
    lines[4].participants = {{"C", 30, {"1"}}};
    const SummaryTable table = ::wideTable(lines);
    // A plain name is kept; one with a space, none, or a leading digit gives the sizes; a name
    // taken again gets a number.
    QCOMPARE(table.columns, (QStringList{"participant", "session", "pse_i60", "pse_t30_i120",
                                         "pse_t30_i120_right_staircase", "pse_i60_2", "pse_t30_i90"}));
    QCOMPARE(table.fullRows.size(), 3);
    // One row per participant in the order first met, empty where there is no PSE, full precision.
    QCOMPARE(table.fullRows[0], (QStringList{"B", "1", "31.25", "", "", "", ""}));
    QCOMPARE(table.fullRows[1], (QStringList{"A", "1;2", "0.3333333333333333", "33", "", "", ""}));
    QCOMPARE(table.fullRows[2], (QStringList{"C", "1", "", "", "", "", "30"}));
    QCOMPARE(table.rows[1][2], QStringLiteral("0.33"));
}

QTEST_MAIN(TestSummaryTable)
#include "tst_summarytable.moc"
