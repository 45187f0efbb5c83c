// Cohen's dz and its noncentral-t interval against R's effectsize::cohens_d (tests/reference/
// anova.R, output in anova.Rout): of each pair of conditions as the paired comparisons give it,
// and of each condition's CE against 0 over every participant who has it; and the values that
// have no effect size.
#include "withinfixtures.h"

#include "analysis/contrasts.h"
#include "analysis/effectsize.h"

#include <QTest>

// Checks effect sizes and their intervals against stored reference numbers, then checks the cases
// and limits that no reference covers. Paired values take the route through pairedComparisons,
// while single conditions are gathered from the fixture and handed to cohensDz directly. Both
// results go through one comparison helper, whose empty string means agreement. The last tests
// expect an empty result for unusable input and check the ordering and symmetry of intervals
// without outside figures.
class TestEffectSize : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds the rows for a test by its name plus _data and runs the test once per row, so
    // the two slots must be renamed together.
    void pairsMatchEffectsize_data();
    void pairsMatchEffectsize();
    void constantErrorMatchesEffectsize_data();
    void constantErrorMatchesEffectsize();
    void noEffectSize_data();
    void noEffectSize();
    void intervalProperties();
};

namespace {

// Returns an empty string when d and both limits agree, otherwise a message that the caller hands
// to QVERIFY2. A missing d is reported first, because the lines after it dereference d. Numbers
// are printed with 10 significant digits, as many as the tables hold, so that a small difference
// stays visible in the failure text.
QString disagreement(const std::optional<CohensD> &d, double expected, double low, double high)
{
    if (!d)
        return QStringLiteral("no d");
    if (!agreesTo4(d->d, expected) || !agreesTo4(d->ciLow, low) || !agreesTo4(d->ciHigh, high))
        return QStringLiteral("d %1 [%2, %3], R gives %4 [%5, %6]")
            .arg(QString::number(d->d, 'g', 10), shown(d->ciLow), shown(d->ciHigh), QString::number(expected, 'g', 10),
                 QString::number(low, 'g', 10), QString::number(high, 'g', 10));
    return {};
}

} // namespace

void TestEffectSize::pairsMatchEffectsize_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QList<double>>("expected"); // dz, CI low, CI high (95%)
    // Builds the row name from its arguments, so a failure names the fixture and the pair, such as
    // "study 0 - 1". The streamed values must follow the order of the addColumn calls.
    auto row = [](const char *data, int first, int second, QList<double> expected) {
        QTest::addRow("%s %d - %d", data, first, second) << QString::fromLatin1(data) << first << second << expected;
    };
    // All ten pairs of the five conditions, lower index first. The sign follows first minus
    // second, so swapping a pair would negate d and also negate and swap the limits. The limits
    // are not equally far from d: here they lie 2.055 below and 2.083 above it.
    row("study", 0, 1, {-2.414348454, -4.469231828, -0.3310973942});
    row("study", 0, 2, {-8.852550314, -15.68563268, -2.28038065});
    row("study", 0, 3, {-6.0578928, -10.77908612, -1.487924494});
    row("study", 0, 4, {-6.450286856, -11.46663095, -1.601381738});
    row("study", 1, 2, {-2.537199341, -4.676755983, -0.3763613275});
    row("study", 1, 3, {-2.040927391, -3.844425033, -0.1877159293});
    row("study", 1, 4, {-2.252327988, -4.196916039, -0.2700382184});
    row("study", 2, 3, {-0.3807729859, -1.375623496, 0.6684889192});
    row("study", 2, 4, {0.1, -0.8907550145, 1.075126016});
    row("study", 3, 4, {0.5947886893, -0.5223292796, 1.637200235});
    // Six conditions give 5 + 4 + 3 + 2 + 1 = 15 pairs.
    row("twoway", 0, 1, {-1.544178891, -2.74156199, -0.2903804389});
    row("twoway", 0, 2, {-2.606801447, -4.345464694, -0.8348513489});
    row("twoway", 0, 3, {-2.326700203, -3.915291172, -0.6982938832});
    row("twoway", 0, 4, {-2.980850326, -4.924814731, -1.012063241});
    row("twoway", 0, 5, {-2.778259225, -4.610431431, -0.916728791});
    row("twoway", 1, 2, {-2.552406379, -4.261645724, -0.808620674});
    row("twoway", 1, 3, {-2.133129315, -3.620433544, -0.6015041249});
    row("twoway", 1, 4, {-2.464361813, -4.126247434, -0.7658791395});
    row("twoway", 1, 5, {-3.042038129, -5.02000956, -1.040587668});
    row("twoway", 2, 3, {-0.7196305618, -1.603373803, 0.2168912209});
    row("twoway", 2, 4, {-1.473798436, -2.63909297, -0.2510372013});
    row("twoway", 2, 5, {-2.184286487, -3.698136224, -0.6272991987});
    row("twoway", 3, 4, {-0.4679913973, -1.296413336, 0.4004392581});
    row("twoway", 3, 5, {-1.763348503, -3.064668133, -0.4096037794});
    row("twoway", 4, 5, {-0.5533985905, -1.397723373, 0.3360782299});
}

void TestEffectSize::pairsMatchEffectsize()
{
    QFETCH(QString, data);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QList<double>, expected);
    // The level has to stay 0.95, since the expected limits are 95% ones.
    const PairedComparisons pairs = pairedComparisons(fixtureData(data), 0.95);
    QVERIFY2(pairs.ok(), qPrintable(pairs.error));
    // Looks the pair up by its indices rather than by position, so the test doesn't depend on the
    // order of the list. It does depend on the order within a pair: 1 - 0 would not match a row
    // for 0 - 1.
    const auto found = std::find_if(pairs.pairs.begin(), pairs.pairs.end(),
                                    [&](const PairedComparison &p) { return p.first == first && p.second == second; });
    QVERIFY(found != pairs.pairs.end());
    const QString wrong = disagreement(found->dz, expected[0], expected[1], expected[2]);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestEffectSize::constantErrorMatchesEffectsize_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QList<double>>("expected"); // dz, CI low, CI high (95%)
    QTest::newRow("study 30") << "study" << 0 << QList<double>{0.9851380078, -0.2933231406, 2.174826247};
    QTest::newRow("study 60") << "study" << 1 << QList<double>{4.011887099, 0.8724392649, 7.209843354};
    QTest::newRow("study 90") << "study" << 2 << QList<double>{7.304757973, 1.845468097, 12.96569889};
    QTest::newRow("study 120") << "study" << 3 << QList<double>{4.03029968, 0.8782463655, 7.241777556};
    QTest::newRow("study 150") << "study" << 4 << QList<double>{5.166560728, 1.225799848, 9.220139724};
    QTest::newRow("two-way 30 left") << "twoway" << 0 << QList<double>{0.5878784273, -0.2409475411, 1.377029619};
    QTest::newRow("two-way 30 right") << "twoway" << 1 << QList<double>{1.38084975, 0.2923757074, 2.418342617};
    QTest::newRow("two-way 60 left") << "twoway" << 2 << QList<double>{2.207764781, 0.7639048891, 3.612026678};
    // A row with fewer participants than the fixture as a whole, which exercises the skipping of
    // empty cells in the test below.
    QTest::newRow("two-way 60 right, six participants")
        << "twoway" << 3 << QList<double>{3.670088729, 1.327538514, 6.002197781};
    QTest::newRow("two-way 90 left") << "twoway" << 4 << QList<double>{3.206213974, 1.281909185, 5.107392318};
    QTest::newRow("two-way 90 right") << "twoway" << 5 << QList<double>{3.494465824, 1.425743306, 5.544370568};
}

void TestEffectSize::constantErrorMatchesEffectsize()
{
    QFETCH(QString, data);
    QFETCH(int, cell);
    QFETCH(QList<double>, expected);
    const WithinData within = fixtureData(data);
    std::vector<double> ce;
    // A participant without a value in this cell is left out for this cell only and still counts
    // in the others. Subtracting 30 moves the mean but not the spread, so d measures the distance
    // from 30: a value of 33 enters as 3.
    for (const auto &row : within.values)
        if (row[cell])
            ce.push_back(*row[cell] - 30);
    const QString wrong = disagreement(cohensDz(ce, 0.95), expected[0], expected[1], expected[2]);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Each row must give no result at all, not a d without limits. With no values there is no mean,
// with one there are no degrees of freedom, and with equal values the division would be by a
// spread of 0.
void TestEffectSize::noEffectSize_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::newRow("none") << std::vector<double>{};
    QTest::newRow("one value") << std::vector<double>{1.5};
    QTest::newRow("no spread") << std::vector<double>{2.0, 2.0, 2.0};
    QTest::newRow("a NaN") << std::vector<double>{1.0, NAN, 2.0};
    QTest::newRow("an infinity") << std::vector<double>{1.0, INFINITY, 2.0};
    // The inputs are finite, but 1e308 - (-1e308) would be 2e308, above the largest double of
    // about 1.8e308.
    QTest::newRow("too large to subtract") << std::vector<double>{1e308, -1e308, 1e308};
}

void TestEffectSize::noEffectSize()
{
    QFETCH(std::vector<double>, values);
    QVERIFY(!cohensDz(values, 0.95));
}

void TestEffectSize::intervalProperties()
{
    // The noncentral t is symmetric about 0 for a noncentrality of 0: so is the interval of t = 0.
    const auto symmetric = nonCentralityInterval(0, 9, 0.95);
    QVERIFY(symmetric);
    // This also keeps zero out of the next check, where qFuzzyCompare works relative to the size
    // of its operands.
    QVERIFY(symmetric->first < 0);
    QVERIFY(qFuzzyCompare(-symmetric->first, symmetric->second));
    // A lower level gives an interval inside, around the same d, even far out.
    const std::vector<double> far{10.0, 10.1, 10.2, 9.9, 10.05};
    // The mean is 10.05 and the standard deviation about 0.112, so d is about 90 and t, which is d
    // times the root of 5, about 201.
    const auto wide = cohensDz(far, 0.99), narrow = cohensDz(far, 0.8);
    QVERIFY(wide && narrow && wide->ciLow && narrow->ciLow);
    QVERIFY(*wide->ciLow < *narrow->ciLow && *narrow->ciLow < narrow->d);
    QVERIFY(narrow->d < *narrow->ciHigh && *narrow->ciHigh < *wide->ciHigh);
    // Differences equal but for rounding give a d of about 1e15: no crash, d without interval or
    // with one around it.
    const auto rounding = cohensDz({1.0, 1.0 + 2.2e-16, 1.0, 1.0 - 1.1e-16}, 0.95);
    // The values are neighbouring doubles around 1, so their spread is tiny but not 0, unlike in
    // the "no spread" row, and d must exist.
    QVERIFY(rounding && std::isfinite(rounding->d));
    QVERIFY(!rounding->ciLow || *rounding->ciLow <= rounding->d);
    // The arguments are t, degrees of freedom and level. Zero degrees of freedom, a level of 1,
    // which no finite interval reaches, and a NaN for t must each give an empty result.
    QVERIFY(!nonCentralityInterval(1, 0, 0.95));
    QVERIFY(!nonCentralityInterval(1, 3, 1.0));
    QVERIFY(!nonCentralityInterval(NAN, 3, 0.95));
}

// Runs without a GUI application, so no display is needed. The moc include after it supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEffectSize)
#include "tst_effectsize.moc"
