// The summary's repeated-measures tables: how the across lines of a test side become a design
// (one factor, two, or one level per condition), whose PSEs go into which cell, the participants
// left out, the tables' columns whatever the data, full precision in the CSV, and the CSV files'
// names.
#include "withinfixtures.h"

#include "analysis/rmanova.h"
#include "analysis/rmtables.h"

#include <QTest>

using Lines = QList<AcrossLine>;

// Hand-built across lines go through withinFamilies and statisticsTables, and the designs, cells
// and tables that come back are compared with what the lines call for. designs and csvPaths run
// once for each row of the _data slot that carries their name, while the other slots run once. The
// two-way fixture is the common reference: twowayLines spreads its cells over across lines, and
// the slots compare the outcome with twowayData itself or with the analysis made from it. The
// slots share only constant input, so none relies on another having run.
class TestRmTables : public QObject
{
    Q_OBJECT
private slots:
    void designs_data();
    void designs();
    void cellsHoldEachParticipantsPse();
    void columnsDoNotDependOnTheData();
    void csvKeepsFullPrecision();
    void oneConditionKeepsItsEffectSize();
    void csvPaths_data();
    void csvPaths();
};

namespace {

// n is counted once, from the list passed in; participants appended to the line afterwards do not
// change it. Without a name, the condition is told apart by its sides and position alone.
AcrossLine line(std::int32_t testSide, std::int32_t inducing, bool right, const QList<ParticipantPse> &participants,
                const QString &name = {})
{
    AcrossLine l;
    l.condition = SummaryCondition{name, testSide, inducing, right};
    l.participants = participants;
    l.n = int(participants.size());
    return l;
}

// oneConditionKeepsItsEffectSize has its expected dz worked out from these two PSEs, so a change
// here needs new numbers there. The rows of designs_data use them only to fill their lines.
const QList<ParticipantPse> two{{QStringLiteral("A"), 31.0, {}}, {QStringLiteral("B"), 32.5, {}}};

// The two-way fixture as across lines, in a shuffled order, P5 absent from 60 right.
Lines twowayLines()
{
    const WithinData data = twowayData();
    Lines lines;
    // Each of the six cells must appear exactly once. The order is mixed so that code which kept
    // the order of its input would fail in cellsHoldEachParticipantsPse.
    for (const qsizetype cell : {3, 0, 5, 2, 1, 4}) {
        QList<ParticipantPse> participants;
        // A participant without a value in this cell is not added to the line at all, which is how
        // a missing condition looks to withinFamilies.
        for (qsizetype p = 0; p < data.participants.size(); ++p)
            if (data.values[p][cell])
                participants.append({data.participants[p], *data.values[p][cell], {}});
        // The cell number holds both factors, the position varying fastest: cell 3 gives 30 * (3 /
        // 2 + 1) = 60 and, being odd, the right; cell 4 gives 90 and the left.
        lines << line(30, std::int32_t(30 * (cell / 2 + 1)), cell % 2 == 1, participants);
    }
    return lines;
}

} // namespace

void TestRmTables::designs_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QList<std::int32_t>>("testSides");
    QTest::addColumn<QStringList>("factors"); // of the first test side
    QTest::addColumn<qsizetype>("cells");
    // True where the inducing side is a factor of the design, false where each condition is a
    // level of its own.
    QTest::addColumn<bool>("byInducingSide");
    QTest::newRow("one position: the inducing side alone")
        << Lines{line(30, 90, false, two), line(30, 30, false, two), line(30, 60, false, two)}
        << QList<std::int32_t>{30} << QStringList{"inducing_side"} << qsizetype(3) << true;
    QTest::newRow("both positions at every side: two factors")
        << twowayLines() << QList<std::int32_t>{30} << QStringList{"inducing_side", "test_position"} << qsizetype(6)
        << true;
    // 60 right is lacking, so side and position do not cross completely and cannot be two factors.
    QTest::newRow("a side with one position only: a level per condition")
        << Lines{line(30, 30, false, two), line(30, 30, true, two), line(30, 60, false, two)} << QList<std::int32_t>{30}
        << QStringList{"condition"} << qsizetype(3) << false;
    // The first two lines agree in side and position and differ in name only, so the inducing side
    // could not tell their cells apart.
    QTest::newRow("two names for one side: a level per condition")
        << Lines{line(30, 30, false, two, "a"), line(30, 30, false, two, "b"), line(30, 60, false, two, "c")}
        << QList<std::int32_t>{30} << QStringList{"condition"} << qsizetype(3) << false;
    // The lines for 40 come first in the input, so the expected 20, 40 shows that the families are
    // sorted.
    QTest::newRow("two test sides: a design each, smaller first")
        << Lines{line(40, 30, false, two), line(40, 60, false, two), line(20, 30, false, two), line(20, 60, false, two)}
        << QList<std::int32_t>{20, 40} << QStringList{"inducing_side"} << qsizetype(2) << true;
}

void TestRmTables::designs()
{
    QFETCH(Lines, lines);
    QFETCH(QList<std::int32_t>, testSides);
    QFETCH(QStringList, factors);
    QFETCH(qsizetype, cells);
    QFETCH(bool, byInducingSide);
    const QList<WithinFamily> families = withinFamilies(lines);
    QList<std::int32_t> sides;
    for (const WithinFamily &f : families)
        sides << f.testSide;
    // This comparison also guards the call of first() below: the expected lists are never empty,
    // and a mismatch ends the slot here.
    QCOMPARE(sides, testSides);
    const WithinFamily &first = families.first();
    QStringList names;
    for (const WithinFactor &f : first.data.factors)
        names << f.name;
    QCOMPARE(names, factors);
    QCOMPARE(first.data.cellCount(), cells);
    QCOMPARE(first.cells.size(), cells);
    QCOMPARE(first.byInducingSide, byInducingSide);
    // With two test sides in the input, a line of the other side must not slip into this family.
    for (const SummaryCondition &c : first.cells)
        QCOMPARE(c.testSide, first.testSide);
}

void TestRmTables::cellsHoldEachParticipantsPse()
{
    // Given in a shuffled order, the cells come out by inducing side, left before right, each
    // participant's PSE where the across line has it.
    const QList<WithinFamily> families = withinFamilies(twowayLines());
    QCOMPARE(families.size(), 1);
    const WithinData expected = twowayData();
    const WithinData &data = families.first().data;
    QCOMPARE(data.factors[0].levels, expected.factors[0].levels);
    QCOMPARE(families.first().inducingSides, (QList<double>{30, 60, 90}));
    // Cell 3, for example, must be inducing side 60 on the right, the same numbering twowayLines
    // takes apart.
    for (qsizetype cell = 0; cell < 6; ++cell) {
        QCOMPARE(families.first().cells[cell].inducingSide, 30 * (cell / 2 + 1));
        QCOMPARE(families.first().cells[cell].testOnRight, cell % 2 == 1);
    }
    // Compared as sets, since the participants may come out in another order than the fixture's.
    // Once the sets agree, the lookup by name below finds everyone.
    QCOMPARE(QSet<QString>(data.participants.begin(), data.participants.end()),
             QSet<QString>(expected.participants.begin(), expected.participants.end()));
    for (qsizetype p = 0; p < data.participants.size(); ++p) {
        const qsizetype e = expected.participants.indexOf(data.participants[p]);
        // The values are optional, so a gap must come back as a gap: P5 is still in the family
        // here, and is left out only when the tables are made.
        QCOMPARE(data.values[p], expected.values[e]);
    }
    const StatisticsTables tables = statisticsTables(twowayLines(), true, true, 0.95, NumberStyle::Rounded);
    QCOMPARE(tables.warnings.size(), 1);
    QVERIFY2(tables.warnings.first().contains(QLatin1String("participant 'P5' left out")),
             qPrintable(tables.warnings.first()));
}

void TestRmTables::columnsDoNotDependOnTheData()
{
    // One participant (no test can be made) and forty: the same tables with the same columns.
    const Lines one{line(30, 30, false, {{QStringLiteral("A"), 30.5, {}}}),
                    line(30, 60, false, {{QStringLiteral("A"), 32, {}}})};
    Lines forty{line(30, 30, false, {}), line(30, 60, false, {}), line(30, 90, false, {})};
    // The offset depends on the participant alone, so neighbouring sides differ by 1 px for
    // everyone. Participant 13 has 13 % 7 = 6, an offset of 2.22, and so 30 + 2 + 2.22 = 34.22 at
    // the third side.
    for (int p = 0; p < 40; ++p)
        for (qsizetype k = 0; k < forty.size(); ++k)
            forty[k].participants.append({QStringLiteral("P%1").arg(p), 30.0 + double(k) + 0.37 * (p % 7), {}});
    const StatisticsTables small = statisticsTables(one, true, true, 0.95, NumberStyle::Full);
    const StatisticsTables large = statisticsTables(forty, true, true, 0.95, NumberStyle::Full);
    QCOMPARE(small.tables.size(), 6);
    QStringList suffixes;
    for (const StatisticsTable &t : small.tables)
        suffixes << t.suffix;
    QCOMPARE(suffixes, statisticsCsvSuffixes(true, true)); // the names the outputs are checked under
    // Equal sizes are needed before the loop below uses one index for both lists.
    QCOMPARE(large.tables.size(), small.tables.size());
    for (qsizetype k = 0; k < small.tables.size(); ++k) {
        QCOMPARE(large.tables[k].suffix, small.tables[k].suffix);
        QCOMPARE(large.tables[k].table.columns, small.tables[k].table.columns);
        for (const QStringList &row : large.tables[k].table.rows)
            QCOMPARE(row.size(), large.tables[k].table.columns.size());
        for (const QStringList &row : small.tables[k].table.rows)
            QCOMPARE(row.size(), small.tables[k].table.columns.size());
    }
    // The first table has a row per effect: three inducing sides make one factor and so one
    // effect, while a single participant gives none.
    QVERIFY(large.tables.first().table.rows.size() == 1 && small.tables.first().table.rows.isEmpty());
}

void TestRmTables::csvKeepsFullPrecision()
{
    // With the second flag off, only the table of effects is made.
    const StatisticsTables full = statisticsTables(twowayLines(), true, false, 0.95, NumberStyle::Full);
    const StatisticsTables rounded = statisticsTables(twowayLines(), true, false, 0.95, NumberStyle::Rounded);
    const RmAnova anova = repeatedMeasuresAnova(twowayData());
    QCOMPARE(full.tables.size(), 1);
    const SummaryTable &table = full.tables.first().table;
    QCOMPARE(table.rows.size(), anova.effects.size());
    for (qsizetype k = 0; k < anova.effects.size(); ++k) {
        QCOMPARE(table.cell(k, QStringLiteral("effect")), anova.effects[k].effect);
        // Read back, the text is the same double to the last bit.
        bool ok = false;
        QCOMPARE(table.cell(k, QStringLiteral("F")).toDouble(&ok), *anova.effects[k].f);
        // Text that is not a number reads as 0, so the flag tells an empty cell from a real value.
        QVERIFY(ok);
        QCOMPARE(table.cell(k, QStringLiteral("ges")).toDouble(), *anova.effects[k].ges);
        QCOMPARE(rounded.tables.first().table.cell(k, QStringLiteral("F")),
                 QString::number(*anova.effects[k].f, 'g', 4));
    }
    // No Mauchly for the one-degree-of-freedom effect: an empty cell, not a column missing.
    QCOMPARE(table.cell(1, QStringLiteral("mauchly_w")), QString());
    // P5 lacks one cell of the six and is left out of the whole analysis, so n counts only the
    // complete participants.
    QCOMPARE(table.cell(0, QStringLiteral("n")), QStringLiteral("6"));
}

void TestRmTables::oneConditionKeepsItsEffectSize()
{
    // Nothing to compare a single condition with, but its CE against 0 still has a size:
    // CE 1 and 2.5 px, mean 1.75, SD 1.5 * sqrt(1/2), dz = 1.75 / 1.0607 = 1.650.
    const StatisticsTables tables = statisticsTables({line(30, 60, false, two)}, true, true, 0.95, NumberStyle::Full);
    // Searched for among all the warnings, as others may stand beside it.
    QVERIFY(std::any_of(tables.warnings.begin(), tables.warnings.end(),
                        [](const QString &w) { return w.contains(QLatin1String("one condition only")); }));
    for (const StatisticsTable &t : tables.tables) {
        // Every table is still there, but only the one for the effect size has a row.
        QCOMPARE(t.table.rows.size(), t.suffix == u"ce-dz" ? 1 : 0);
        if (t.suffix == u"ce-dz")
            QVERIFY(agreesTo4(t.table.cell(0, QStringLiteral("dz")).toDouble(), 1.75 / (1.5 / std::sqrt(2.0))));
    }
}

void TestRmTables::csvPaths_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("expected");
    QTest::newRow("beside a .csv") << "out/study.csv"
                                   << "out/study-anova.csv";
    QTest::newRow("its case kept") << "STUDY.CSV"
                                   << "STUDY-anova.CSV";
    // Without an extension to split off, .csv is added after the suffix.
    QTest::newRow("no extension") << "study"
                                  << "study-anova.csv";
    // Only .csv counts as an extension to split: .txt stays part of the name, and the dot in the
    // folder is not taken for the start of one.
    QTest::newRow("a dot in the folder") << "v1.2/study.txt"
                                         << "v1.2/study.txt-anova.csv";
}

void TestRmTables::csvPaths()
{
    QFETCH(QString, csv);
    QFETCH(QString, expected);
    QCOMPARE(statisticsCsvPath(csv, QStringLiteral("anova")), expected);
}

QTEST_GUILESS_MAIN(TestRmTables)
#include "tst_rmtables.moc"
