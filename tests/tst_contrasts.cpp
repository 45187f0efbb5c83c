// The trend contrasts, the paired comparisons with Holm's adjustment and the slopes, against
// emmeans on afex's multivariate model (tests/reference/anova.R, output in anova.Rout), the
// polynomial coefficients against the published tables, and the designs they refuse.
#include "withinfixtures.h"

#include "analysis/contrasts.h"

#include <QTest>

using IntLists = QList<QList<int>>;
using OptionalList = QList<std::optional<double>>;

// Qt Test finds the tests through the private slots and runs a slot named with _data first, to
// fill the table whose rows the test of the same name then takes one at a time. The slots share no
// fields: a row carries its inputs and R's numbers, and the measurements are fetched by fixture
// name inside the test.
class TestContrasts : public QObject
{
    Q_OBJECT
private slots:
    void polynomialCoefficientsAreTheTabledOnes_data();
    void polynomialCoefficientsAreTheTabledOnes();
    void polynomialContrastsMatchEmmeans_data();
    void polynomialContrastsMatchEmmeans();
    void pairsMatchEmmeans_data();
    void pairsMatchEmmeans();
    void holmAdjustment_data();
    void holmAdjustment();
    void slopesMatchR_data();
    void slopesMatchR();
    void refusals();
};

namespace {

// estimate, SE, t, df, p of a test against R's.
QString disagreement(const OneSampleTest &t, const QList<double> &expected)
{
    // The order here has to be that of the names below and of the expected lists in the tables,
    // since all three are read by one index. The degrees of freedom are converted explicitly so
    // that an absent value stays absent rather than turning into a number.
    const QList<std::optional<double>> actual{t.mean, t.se, t.t, t.df ? std::optional<double>(*t.df) : std::nullopt,
                                              t.p};
    static const char *names[] = {"estimate", "se", "t", "df", "p"};
    // The length of the expected list sets how many values are compared, so it may hold at most
    // five. Callers whose rows carry further numbers, such as Holm's p or the interval's ends, cut
    // them off with mid(0, 5) first.
    for (qsizetype k = 0; k < expected.size(); ++k)
        if (!agreesTo4(actual[k], expected[k]))
            return QStringLiteral("%1: %2, R gives %3")
                .arg(QLatin1String(names[k]), shown(actual[k]), QString::number(expected[k], 'g', 10));
    // An empty string means agreement. The text is handed back, not asserted here, because
    // QVERIFY2 would return from this helper alone and let the calling test run on.
    return {};
}

} // namespace

void TestContrasts::polynomialCoefficientsAreTheTabledOnes_data()
{
    // Fisher and Yates's table of orthogonal polynomials for equally spaced levels.
    QTest::addColumn<int>("levels");
    // The inner lists go by degree, linear first, so n levels have n - 1 of them. Each sums to
    // zero, ends in a positive number and is orthogonal to the others: for 4 levels, linear times
    // cubic gives 3 - 3 - 3 + 3 = 0.
    QTest::addColumn<IntLists>("expected");
    QTest::newRow("2 levels") << 2 << IntLists{{-1, 1}};
    QTest::newRow("3 levels") << 3 << IntLists{{-1, 0, 1}, {1, -2, 1}};
    QTest::newRow("4 levels") << 4 << IntLists{{-3, -1, 1, 3}, {1, -1, -1, 1}, {-1, 3, -3, 1}};
    QTest::newRow("5 levels") << 5
                              << IntLists{{-2, -1, 0, 1, 2}, {2, -1, -2, -1, 2}, {-1, 2, 0, -2, 1}, {1, -4, 6, -4, 1}};
    QTest::newRow("6 levels") << 6
                              << IntLists{{-5, -3, -1, 1, 3, 5},
                                          {5, -1, -4, -4, -1, 5},
                                          {-5, 7, 4, -4, -7, 5},
                                          {1, -3, 2, 2, -3, 1},
                                          {-1, 5, -10, 10, -5, 1}};
    QTest::newRow("7 levels, degree 6") << 7 << IntLists{{-3, -2, -1, 0, 1, 2, 3}, {5, 0, -3, -4, -3, 0, 5},
                                                         {-1, 1, 1, 0, -1, -1, 1}, {3, -7, 1, 6, 1, -7, 3},
                                                         {-1, 4, -5, 0, 5, -4, 1}, {1, -6, 15, -20, 15, -6, 1}};
    // With a single level there is no trend to estimate, and the answer is an empty list, not an
    // error.
    QTest::newRow("one level: none") << 1 << IntLists{};
}

void TestContrasts::polynomialCoefficientsAreTheTabledOnes()
{
    QFETCH(int, levels);
    QFETCH(IntLists, expected);
    // The integers are compared exactly, so scale and sign count as well as shape: a multiple or a
    // mirrored row would fail. The estimates below depend on both.
    QCOMPARE(polynomialCoefficients(levels), expected);
}

void TestContrasts::polynomialContrastsMatchEmmeans_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("degree");
    QTest::addColumn<QList<double>>("expected"); // estimate, SE, t, df, p
    // The estimate is the coefficients applied to the cell means. With -2, -1, 0, 1, 2 it is 2 ×
    // (150 minus 30) + (120 minus 60), and from the pairs further down 2 × 3.0208 + 1.5833 =
    // 7.625. Four participants leave 3 degrees of freedom.
    QTest::newRow("study linear") << "study" << 1
                                  << QList<double>{7.625, 0.6360140634, 11.9887286121, 3, 0.0012484730797};
    QTest::newRow("study quadratic, the peak")
        << "study" << 2 << QList<double>{-4.9166666667, 0.3757708127, -13.0842164959, 3, 0.0009642055921};
    QTest::newRow("study cubic") << "study" << 3
                                 << QList<double>{-0.1458333333, 0.7886455513, -0.1849161935, 3, 0.8650895721360};
    QTest::newRow("study quartic") << "study" << 4
                                   << QList<double>{1.7708333333, 1.3455925137, 1.3160249595, 3, 0.2796901655442};
    // Averaging comes before the contrast: 90 minus 30 is 2.9833 on the left and 3.1167 on the
    // right, and their mean is 3.05. Six participants remain, hence 5 degrees of freedom.
    QTest::newRow("two-way linear, averaged over positions, P5 left out")
        << "twoway" << 1 << QList<double>{3.05, 0.3556683849, 8.575403746, 5, 0.0003554260327};
    QTest::newRow("two-way quadratic") << "twoway" << 2
                                       << QList<double>{-0.5, 0.2909753712, -1.718358492, 5, 0.1463714357593};
}

void TestContrasts::polynomialContrastsMatchEmmeans()
{
    QFETCH(QString, data);
    QFETCH(int, degree);
    QFETCH(QList<double>, expected);
    // The factor is given by its index from 0, here the first one, and 0.95 is the confidence
    // level.
    const PolynomialContrasts poly = polynomialContrasts(fixtureData(data), 0, 0.95);
    QVERIFY2(poly.ok(), qPrintable(poly.error));
    // Five levels give four contrasts and three levels give two. Checking the count first also
    // keeps the index below within the list, as degrees start at 1 and list positions at 0.
    QCOMPARE(poly.contrasts.size(), data == u"study" ? 4 : 2);
    const PolynomialContrast &c = poly.contrasts[degree - 1];
    QCOMPARE(c.contrast, polynomialName(degree));
    const QString wrong = disagreement(c.test, expected);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestContrasts::pairsMatchEmmeans_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("first"); // cells as emmeans names the pair, first - second
    QTest::addColumn<int>("second");
    QTest::addColumn<QList<double>>("expected"); // estimate, SE, t, df, p, p_holm
    // The last number in a row is Holm's p, which depends on the whole family of pairs: 10 for the
    // study's five cells, 15 for the six two-way cells. A change to one p can therefore move the
    // expected value in other rows.
    auto row = [](const char *name, const char *data, int first, int second, QList<double> expected) {
        QTest::newRow(name) << QString::fromLatin1(data) << first << second << expected;
    };
    // This p has rank five of ten, so its own product is 6 × 0.01693 = 0.1016. The pair before it,
    // 60 - 90, already gives 7 × 0.01478 = 0.1035, and the adjusted values may not fall as p
    // rises, so 0.1035 stands here too.
    row("study 30 - 60", "study", 0, 1,
        {-1.64583333333, 0.3408441998, -4.8286969074, 3, 0.0169310552951, 0.103466562906});
    row("study 30 - 90", "study", 0, 2,
        {-3.04166666667, 0.1717960677, -17.7051006277, 3, 0.0003928351405, 0.003928351405});
    row("study 30 - 120", "study", 0, 3,
        {-3.22916666667, 0.2665255703, -12.1157855995, 3, 0.0012102259218, 0.009681807375});
    row("study 30 - 150", "study", 0, 4,
        {-3.02083333333, 0.2341627125, -12.9005737125, 3, 0.0010053752559, 0.009048377303});
    row("study 60 - 90", "study", 1, 2,
        {-1.39583333333, 0.2750736433, -5.0743986825, 3, 0.0147809375581, 0.103466562906});
    row("study 60 - 120", "study", 1, 3,
        {-1.58333333333, 0.3878955568, -4.0818547820, 3, 0.0265586324902, 0.106234529961});
    row("study 60 - 150", "study", 1, 4, {-1.375, 0.3052397358, -4.5046559764, 3, 0.0204335303837, 0.103466562906});
    row("study 90 - 120, Holm capped at 1", "study", 2, 3,
        {-0.1875, 0.2462096931, -0.7615459719, 3, 0.5017250074035, 1});
    // The largest p is multiplied by 1 and would stay 0.854. It becomes 1 because the 90 - 120
    // pair before it, 2 × 0.5017, has already reached the cap.
    row("study 90 - 150", "study", 2, 4, {0.02083333333, 0.1041666667, 0.2, 3, 0.8542703292463, 1});
    row("study 120 - 150", "study", 3, 4,
        {0.20833333333, 0.1751322252, 1.1895773786, 3, 0.3197797398503, 0.959339219551});
    // The two-way cells: 0 = 30 left, 1 = 30 right, 2 = 60 left, 3 = 60 right, 4 = 90 left, 5 = 90 right.
    row("two-way 30 left - 60 left", "twoway", 0, 2,
        {-1.7166666667, 0.2688452674, -6.385333406, 5, 0.0013948755934, 0.01673850712});
    row("two-way 30 left - 90 left", "twoway", 0, 4,
        {-2.9833333333, 0.4085883557, -7.301562297, 5, 0.0007545342144, 0.01056347900});
    row("two-way 30 left - 30 right", "twoway", 0, 1,
        {-0.5666666667, 0.1498147004, -3.782450356, 5, 0.0128575346522, 0.06428767326});
    row("two-way 30 left - 60 right", "twoway", 0, 3,
        {-2.4, 0.4211096453, -5.699228282, 5, 0.0023209840200, 0.02088885618});
    row("two-way 30 left - 90 right", "twoway", 0, 5,
        {-3.6833333333, 0.5412434244, -6.805317473, 5, 0.0010435054589, 0.01356557097});
    row("two-way 60 left - 90 left", "twoway", 2, 4,
        {-1.2666666667, 0.3508719298, -3.610054151, 5, 0.0153795457670, 0.06428767326});
    // Here first is greater than second, so the test looks up the pair as (1, 2) and expects -1.15
    // and a negative t. The 90 left - 30 right and 90 left - 60 right rows take the same path.
    row("two-way 60 left - 30 right, against the cells' order", "twoway", 2, 1,
        {1.15, 0.1839383955, 6.252093246, 5, 0.0015344076107, 0.01687848372});
    row("two-way 60 left - 60 right", "twoway", 2, 3,
        {-0.6833333333, 0.3876567783, -1.762727680, 5, 0.1382366682073, 0.41471000462});
    row("two-way 60 left - 90 right", "twoway", 2, 5,
        {-1.9666666667, 0.3675746334, -5.350387345, 5, 0.0030632137463, 0.02450570997});
    row("two-way 90 left - 30 right", "twoway", 4, 1,
        {2.4166666667, 0.4003470716, 6.036428983, 5, 0.0017967694839, 0.01796769484});
    row("two-way 90 left - 60 right", "twoway", 4, 3,
        {0.5833333333, 0.5088658413, 1.146340127, 5, 0.3035358371488, 0.46651479744});
    row("two-way 90 left - 90 right", "twoway", 4, 5,
        {-0.7, 0.5163977795, -1.355544171, 5, 0.2332573987203, 0.46651479744});
    row("two-way 30 right - 60 right", "twoway", 1, 3,
        {-1.8333333333, 0.3508719298, -5.225078377, 5, 0.0033955586371, 0.02450570997});
    row("two-way 30 right - 90 right", "twoway", 1, 5,
        {-3.1166666667, 0.4182636064, -7.451441194, 5, 0.0006866709895, 0.01030006484});
    row("two-way 60 right - 90 right", "twoway", 3, 5,
        {-1.2833333333, 0.2971157649, -4.319304072, 5, 0.0075755928926, 0.04545355736});
}

void TestContrasts::pairsMatchEmmeans()
{
    QFETCH(QString, data);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QList<double>, expected);
    const WithinData within = fixtureData(data);
    const PairedComparisons pairs = pairedComparisons(within, 0.95);
    QVERIFY2(pairs.ok(), qPrintable(pairs.error));
    const qsizetype cells = within.cellCount();
    // Every unordered pair of cells has to be there once: 5 cells give 10, 6 cells give 15.
    QCOMPARE(pairs.pairs.size(), cells * (cells - 1) / 2);
    const auto found = std::find_if(pairs.pairs.begin(), pairs.pairs.end(), [&](const PairedComparison &p) {
        return p.first == std::min(first, second) && p.second == std::max(first, second);
    });
    // This must come before any use of the iterator, since QVERIFY leaves the test when the pair
    // is missing and the end iterator may not be dereferenced.
    QVERIFY(found != pairs.pairs.end());
    // The pair is held in the cells' order; emmeans may name it the other way round.
    if (first > second) {
        // Swapping the cells negates the estimate and t, at positions 0 and 2. The standard error,
        // the degrees of freedom and both two-sided p values stay as they are.
        for (int k : {0, 2})
            expected[k] = -expected[k];
    }
    const QString wrong = disagreement(found->test, expected.mid(0, 5));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY2(agreesTo4(found->pHolm, expected[5]),
             qPrintable(QStringLiteral("p_holm %1, R gives %2").arg(shown(found->pHolm)).arg(expected[5])));
}

void TestContrasts::holmAdjustment_data()
{
    // In the first row the sorted p values are multiplied by 5, 4, 3, 2 and 1: 0.005 gives 0.025,
    // 0.01 gives 0.04, 0.03 gives 0.09, 0.04 gives 0.08 but is raised to 0.09, and 0.5 stays.
    QTest::addColumn<OptionalList>("p");
    QTest::addColumn<OptionalList>("expected");
    // R: p.adjust(c(0.01, 0.04, 0.03, 0.005, 0.5), "holm")
    QTest::newRow("step-down with a running maximum")
        << OptionalList{0.01, 0.04, 0.03, 0.005, 0.5} << OptionalList{0.04, 0.09, 0.09, 0.025, 0.5};
    // Counting the missing value would make the family six and turn 0.005 into 0.03 instead of
    // 0.025. Its place in the list is kept, so results still line up with the inputs.
    QTest::newRow("a missing p is not in the family") << OptionalList{0.01, std::nullopt, 0.04, 0.03, 0.005, 0.5}
                                                      << OptionalList{0.04, std::nullopt, 0.09, 0.09, 0.025, 0.5};
    // 2 × 0.6 = 1.2 is cut to 1, and 0.7, multiplied by 1, is then raised to 1 by the running
    // maximum.
    QTest::newRow("capped at 1") << OptionalList{0.6, 0.7} << OptionalList{1.0, 1.0};
    QTest::newRow("none") << OptionalList{} << OptionalList{};
}

void TestContrasts::holmAdjustment()
{
    QFETCH(OptionalList, p);
    QFETCH(OptionalList, expected);
    const OptionalList adjusted = holmAdjusted(p);
    QCOMPARE(adjusted.size(), expected.size());
    // Results are expected in the order of the input, not sorted by size. Where no value is
    // expected, the adjusted one has to be absent too; a number there fails.
    for (qsizetype k = 0; k < expected.size(); ++k)
        QVERIFY2(expected[k] ? agreesTo4(adjusted[k], *expected[k]) : !adjusted[k],
                 qPrintable(QStringLiteral("%1: %2").arg(k).arg(shown(adjusted[k]))));
}

void TestContrasts::slopesMatchR_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QList<double>>("x");
    QTest::addColumn<QStringList>("participants");
    QTest::addColumn<QList<double>>("slopes");
    QTest::addColumn<QList<double>>("expected"); // mean, SE, t, df, p, CI low, CI high
    // The mean slope is the linear contrast in other units. With levels 30 apart and squared
    // coefficients summing to 10, 7.625 / (10 × 30) = 0.025417, so t and p equal those of the
    // study linear row.
    QTest::newRow("study") << "study" << QList<double>{30, 60, 90, 120, 150} << QStringList{"P01", "P02", "P03", "P04"}
                           << QList<double>{0.01944444444, 0.02666666667, 0.02944444444, 0.02611111111}
                           << QList<double>{0.02541666667, 0.002120046878, 11.98872861,  3,
                                            0.00124847308, 0.01866973131,  0.03216360202};
    QTest::newRow("two-way, over positions, P5 left out")
        << "twoway" << QList<double>{30, 60, 90} << QStringList{"P1", "P2", "P3", "P4", "P6", "P7"}
        << QList<double>{0.03916666667, 0.0775, 0.04166666667, 0.04416666667, 0.045, 0.0575}
        << QList<double>{0.05083333333, 0.005927806415, 8.575403746, 5, 0.0003554260327, 0.03559542184, 0.06607124483};
}

void TestContrasts::slopesMatchR()
{
    QFETCH(QString, data);
    QFETCH(QList<double>, x);
    QFETCH(QStringList, participants);
    QFETCH(QList<double>, slopes);
    QFETCH(QList<double>, expected);
    // One x is needed for each level of the factor, in the order of the levels.
    const SlopeSummary s = slopesAgainst(fixtureData(data), 0, x, 0.95);
    QVERIFY2(s.ok(), qPrintable(s.error));
    QCOMPARE(s.slopes.size(), participants.size());
    // Participants are matched by position and name, so leaving out P5 must close the gap without
    // shifting a slope to the wrong person. The size check above keeps the index valid.
    for (qsizetype k = 0; k < participants.size(); ++k) {
        QCOMPARE(s.slopes[k].participant, participants[k]);
        QVERIFY2(agreesTo4(s.slopes[k].slope, slopes[k]), qPrintable(participants[k]));
    }
    const QString wrong = disagreement(s.test, expected.mid(0, 5));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(agreesTo4(s.test.ciLow, expected[5]));
    QVERIFY(agreesTo4(s.test.ciHigh, expected[6]));
}

void TestContrasts::refusals()
{
    const WithinData study = studyData();
    QVERIFY(!polynomialContrasts(study, 1, 0.95).ok());                 // no second factor
    QVERIFY(!slopesAgainst(study, 0, {30, 60, 90}, 0.95).ok());         // an x short
    // The slope divides by the squared spread of x around its mean, which is zero when all values
    // are equal.
    QVERIFY(!slopesAgainst(study, 0, {60, 60, 60, 60, 60}, 0.95).ok()); // no spread in x
    WithinData empty = study;
    // Blanking the first cell of every row leaves no participant complete, and so nobody to
    // compute from. The copy keeps study intact for the case after this one.
    for (auto &row : empty.values)
        row[0] = std::nullopt;
    QVERIFY(!polynomialContrasts(empty, 0, 0.95).ok());
    QVERIFY(!pairedComparisons(empty, 0.95).ok());
    // One complete participant: estimates, but nothing that needs a spread.
    WithinData one = study;
    // Values and participants run in parallel, one row per person, so both are cut to the same
    // length.
    one.values.resize(1);
    one.participants.resize(1);
    const PairedComparisons pairs = pairedComparisons(one, 0.95);
    QVERIFY(pairs.ok());
    // The mean difference of a single participant exists, but its standard error would divide by n
    // - 1 = 0. It must be reported as absent, and p and Holm's p with it, while the call as a
    // whole still succeeds.
    QVERIFY(!pairs.pairs.first().test.se && !pairs.pairs.first().test.p && !pairs.pairs.first().pHolm);
    QVERIFY(!pairs.pairs.first().dz);
}

// The generated main runs the slots under a QCoreApplication, so no display is needed. The moc
// file is included below because the class with Q_OBJECT is defined in this source file, not in a
// header.
QTEST_GUILESS_MAIN(TestContrasts)
#include "tst_contrasts.moc"
