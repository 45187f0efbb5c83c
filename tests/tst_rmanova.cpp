// The repeated-measures ANOVA against R's afex::aov_ez on the worked study and on a two-way design
// with a missing cell (every number from tests/reference/anova.R, output in anova.Rout), its
// complete cases, and the designs it refuses.
#include "withinfixtures.h"

#include "analysis/rmanova.h"

#include <QTest>

// Qt Test runs each slot whose name ends in _data first, to fill a table, then calls the slot of
// the same name without that ending once for each row. The three table-driven tests read their
// columns back by name with QFETCH, so a column's name and type must agree in both slots. Only
// identicalPatternsHaveNoF builds its single case itself.
class TestRmAnova : public QObject
{
    Q_OBJECT
private slots:
    void matchesAfex_data();
    void matchesAfex();
    void completeCases_data();
    void completeCases();
    void refusesDesignsWithoutATest_data();
    void refusesDesignsWithoutATest();
    void identicalPatternsHaveNoF();
};

// Each row picks a fixture, the index of one effect in the result and the twelve numbers expected
// for it. With two factors, index 0 is the first factor, 1 the second and 2 their interaction. NaN
// fills the places where R gives no number.
void TestRmAnova::matchesAfex_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("effect");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<double>>("expected"); // df_num df_den F p ges pes eps_gg eps_hf p_gg p_hf W p_W
    const double none = NAN;
    // With 4 participants and 4 degrees of freedom the error matrix is singular: R gives neither
    // corrections nor Mauchly's test.
    QTest::newRow("study: inducing side, too few participants for sphericity")
        << QStringLiteral("study") << 0 << QStringLiteral("inducing_side")
        << QList<double>{4,    12,   54.74530271, 1.315050442e-07, 0.8250896734, 0.9480477223, none, none, none,
                         none, none, none};
    // Three sides and six complete participants give 3 - 1 = 2 and 2 × (6 - 1) = 10 degrees of
    // freedom. The corrections multiply both by epsilon: Greenhouse-Geisser's 0.709 makes them
    // about 1.42 and 7.09, which raises p from 2.6e-06 to 5.8e-05.
    QTest::newRow("two-way: inducing side") << QStringLiteral("twoway") << 0 << QStringLiteral("inducing_side")
                                            << QList<double>{2,
                                                             10,
                                                             60.66247756,
                                                             2.56013988e-06,
                                                             0.6782215978,
                                                             0.9238530103,
                                                             0.7089089243,
                                                             0.9082323032,
                                                             5.79120284e-05,
                                                             6.817875471e-06,
                                                             0.5893815613,
                                                             0.3473706248};
    // One degree of freedom: epsilon 1, the corrected p the plain one, no Mauchly.
    QTest::newRow("two-way: test position, one degree of freedom")
        << QStringLiteral("twoway") << 1 << QStringLiteral("test_position")
        << QList<double>{1, 5, 5.0756396,     0.07400566095, 0.1245870307, 0.503753588,
                         1, 1, 0.07400566095, 0.07400566095, none,         none};
    // Huynh-Feldt's epsilon above 1 is reported as it is and taken as 1 for its p.
    QTest::newRow("two-way: interaction, Huynh-Feldt above 1")
        << QStringLiteral("twoway") << 2 << QStringLiteral("inducing_side:test_position")
        << QList<double>{2,
                         10,
                         0.05565319274,
                         0.9461579627,
                         0.001183800623,
                         0.01100811124,
                         0.9439799532,
                         1.4986566942,
                         0.9388432618194,
                         0.9461579627,
                         0.9406554698,
                         0.8848327129};
}

void TestRmAnova::matchesAfex()
{
    QFETCH(QString, data);
    QFETCH(int, effect);
    QFETCH(QString, name);
    QFETCH(QList<double>, expected);
    const RmAnova anova = repeatedMeasuresAnova(fixtureData(data));
    QVERIFY2(anova.ok(), qPrintable(anova.error));
    // One factor gives one effect; two give both main effects and their interaction. A wrong count
    // ends the test here, before the list is indexed.
    QCOMPARE(anova.effects.size(), data == u"study" ? 1 : 3);
    const RmAnovaEffect &e = anova.effects[effect];
    QCOMPARE(e.effect, name);
    // The order must be that of the expected column and of the names below, since the three are
    // matched by position alone. Optionals keep a statistic that could not be computed apart from
    // one that is 0.
    const QList<std::optional<double>> actual{e.dfNum,     e.dfDen,     e.f,   e.p,   e.ges,      e.pes,
                                              e.epsilonGg, e.epsilonHf, e.pGg, e.pHf, e.mauchlyW, e.mauchlyP};
    static const char *columns[] = {"df_num", "df_den", "F",    "p",    "ges",       "pes",
                                    "eps_gg", "eps_hf", "p_gg", "p_hf", "mauchly_w", "mauchly_p"};
    // The expected list sets the bound, so a row needs all twelve numbers: a shorter one would
    // leave the last statistics unchecked, a longer one would index past the other two lists.
    for (qsizetype k = 0; k < expected.size(); ++k)
        QVERIFY2(agreesTo4(actual[k], expected[k]), qPrintable(QStringLiteral("%1: %2, R gives %3")
                                                                   .arg(QLatin1String(columns[k]), shown(actual[k]),
                                                                        QString::number(expected[k], 'g', 10))));
}

void TestRmAnova::completeCases_data()
{
    QTest::addColumn<WithinData>("data");
    QTest::addColumn<QStringList>("counted");
    QTest::addColumn<QStringList>("leftOut");
    const WithinData twoway = twowayData();
    QTest::newRow("a participant without a cell")
        << twoway << QStringList{"P1", "P2", "P3", "P4", "P6", "P7"} << QStringList{"P5"};
    // Both cells hold a value, so a check for an empty optional alone would count P02 and P04;
    // they must drop out because their values are not finite.
    WithinData notFinite = studyData();
    notFinite.values[1][2] = INFINITY;
    notFinite.values[3][0] = NAN;
    QTest::newRow("infinite and NaN values count as missing")
        << notFinite << QStringList{"P01", "P03"} << QStringList{"P02", "P04"};
    // The participants' names stay at four while the rows shrink to three, the first of them with
    // four cells instead of five. Rows therefore cannot be indexed by participant or cell without
    // checking their length.
    WithinData shortRow = studyData();
    shortRow.values[0].removeLast();
    shortRow.values.removeLast(); // P04 has no row at all
    QTest::newRow("a row too short, a row absent")
        << shortRow << QStringList{"P02", "P03"} << QStringList{"P01", "P04"};
}

void TestRmAnova::completeCases()
{
    QFETCH(WithinData, data);
    QFETCH(QStringList, counted);
    QFETCH(QStringList, leftOut);
    const RmAnova anova = repeatedMeasuresAnova(data);
    QVERIFY2(anova.ok(), qPrintable(anova.error));
    QCOMPARE(anova.participants, counted);
    QCOMPARE(anova.leftOut, leftOut);
    // The error's degrees of freedom follow the participants counted.
    QCOMPARE(anova.effects.first().dfDen, double(data.factors.first().levels.size() - 1) * double(counted.size() - 1));
    // The leading :: reaches the free function; inside this class the plain name means the test
    // slot, which takes no argument.
    const QStringList warnings = leftOutWarnings(::completeCases(data), QStringLiteral("test side 30"));
    QCOMPARE(warnings.size(), leftOut.size());
    for (qsizetype k = 0; k < leftOut.size(); ++k)
        QVERIFY2(warnings[k].contains(QStringLiteral("participant '%1' left out").arg(leftOut[k])),
                 qPrintable(warnings[k]));
}

void TestRmAnova::refusesDesignsWithoutATest_data()
{
    QTest::addColumn<WithinData>("data");
    WithinData noFactor = studyData();
    noFactor.factors.clear();
    QTest::newRow("no factor") << noFactor;
    WithinData threeFactors = twowayData();
    threeFactors.factors << WithinFactor{QStringLiteral("session"), {QStringLiteral("1")}};
    QTest::newRow("three factors") << threeFactors;
    // One level leaves 1 - 1 = 0 degrees of freedom for the factor, so there is nothing to test.
    WithinData oneLevel = twowayData();
    oneLevel.factors[1].levels = {QStringLiteral("left")};
    QTest::newRow("a factor with one level") << oneLevel;
    // P01, P02 and P03 each lose one cell, a different one, so only P04 is complete and the error
    // would have (5 - 1) × (1 - 1) = 0 degrees of freedom.
    WithinData oneParticipant = studyData();
    oneParticipant.values[0][0] = std::nullopt;
    oneParticipant.values[1][1] = std::nullopt;
    oneParticipant.values[2][4] = std::nullopt;
    QTest::newRow("one complete participant") << oneParticipant;
    QTest::newRow("no participant") << WithinData{studyData().factors, {}, {}};
}

// A refusal must set the error and also leave the effects empty, so that no half-computed result
// comes with it.
void TestRmAnova::refusesDesignsWithoutATest()
{
    QFETCH(WithinData, data);
    const RmAnova anova = repeatedMeasuresAnova(data);
    QVERIFY(!anova.ok());
    QVERIFY(anova.effects.isEmpty());
}

void TestRmAnova::identicalPatternsHaveNoF()
{
    // Each participant the same pattern shifted: no error variance, so no F, no p and no
    // corrections; the effect's size is still the share of the total.
    WithinData data = studyData();
    // P01 gets 30 to 34, P02 32 to 36, and so on. Each cell is exactly its participant's mean plus
    // its side's mean less the grand mean: for P02's first cell, 34 + 33 - 35 = 32, which leaves a
    // residual of 0.
    for (qsizetype p = 0; p < data.values.size(); ++p)
        for (qsizetype c = 0; c < data.cellCount(); ++c)
            data.values[p][c] = 30.0 + double(c) + 2.0 * double(p);
    const RmAnova anova = repeatedMeasuresAnova(data);
    QVERIFY2(anova.ok(), qPrintable(anova.error));
    const RmAnovaEffect &e = anova.effects.first();
    // These test that the optionals are empty, not that they hold 0.
    QVERIFY(!e.f && !e.p && !e.pes && !e.epsilonGg && !e.pGg && !e.mauchlyW);
    // SS(inducing) = 4 participants × Σ (c - 2)² = 40; SS(participants) = 5 cells × Σ (2p - 3)² = 100.
    QVERIFY(e.ges);
    // The error adds 0 to the total, so the share is 40 / (40 + 100 + 0), about 0.286.
    QCOMPARE(*e.ges, 40.0 / 140.0);
}

// The tests need no window system, so this main creates only a QCoreApplication. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestRmAnova)
#include "tst_rmanova.moc"
