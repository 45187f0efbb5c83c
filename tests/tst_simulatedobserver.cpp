// The simulated observer: its --simulate text, the normal quantile it draws adjustments with
// (against published values and against erfc), and how often it says "larger".
#include "session/simulatedobserver.h"

#include <QTest>

#include <cmath>
#include <random>

// Checks that the parser and the random draws behind the simulated observer agree with figures
// worked out independently of them. The parsing and answer tests run once per row of their _data
// functions, while the generator, the inverse normal and the adjustments are held against known
// constants, erfc and large samples. The sampling tests use fixed seeds, so a run repeats the same
// draws, and their tolerances are set in standard errors or by a small fixed margin. A change in
// how many draws an answer takes gives other samples, which must still fall within those margins.
class TestSimulatedObserver : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void quantileMatchesPublishedValues_data();
    void quantileMatchesPublishedValues();
    void quantileInvertsErfcIntoTheTails();
    void uniformIsTheTop53Bits();
    void answersFollowTheModel_data();
    void answersFollowTheModel();
    void adjustmentsScatterAroundThePse();
};

void TestSimulatedObserver::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: read
    // The three numbers are compared for rows with an empty error; the 0.0 values in the failing
    // rows are fillers.
    QTest::addColumn<double>("pse");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("lapse");
    QTest::newRow("PSE and SIGMA, no lapse") << "33.5,2"
                                             << "" << 33.5 << 2.0 << 0.0;
    QTest::newRow("with a lapse") << "30,3,0.05"
                                  << "" << 30.0 << 3.0 << 0.05;
    // The upper bound is inclusive: 0.1 is read, while 0.2 further down is refused.
    QTest::newRow("a lapse of 0.1 is the most") << "30,0.25,0.1"
                                                << "" << 30.0 << 0.25 << 0.1;
    QTest::newRow("one number") << "30"
                                << "'30' is not PSE,SIGMA or PSE,SIGMA,LAPSE" << 0.0 << 0.0 << 0.0;
    QTest::newRow("four numbers") << "30,3,0.02,1"
                                  << "'30,3,0.02,1' is not PSE,SIGMA or PSE,SIGMA,LAPSE" << 0.0 << 0.0 << 0.0;
    QTest::newRow("PSE 0") << "0,3"
                           << "the PSE '0' is not a number from 1 to 100000" << 0.0 << 0.0 << 0.0;
    QTest::newRow("a space") << "30 ,3"
                             << "the PSE '30 ' is not a number from 1 to 100000" << 0.0 << 0.0 << 0.0;
    QTest::newRow("an exponent") << "3e1,3"
                                 << "the PSE '3e1' is not a number from 1 to 100000" << 0.0 << 0.0 << 0.0;
    // Unlike LAPSE, whose range includes 0, SIGMA must be strictly positive.
    QTest::newRow("SIGMA 0") << "30,0"
                             << "the SIGMA '0' is not a number above 0 up to 100000" << 0.0 << 0.0 << 0.0;
    QTest::newRow("a negative SIGMA") << "30,-1"
                                      << "the SIGMA '-1' is not a number above 0 up to 100000" << 0.0 << 0.0 << 0.0;
    QTest::newRow("not a number") << "30,nan"
                                  << "the SIGMA 'nan' is not a number above 0 up to 100000" << 0.0 << 0.0 << 0.0;
    QTest::newRow("a lapse above 0.1") << "30,3,0.2"
                                       << "the LAPSE '0.2' is not a number from 0 to 0.1" << 0.0 << 0.0 << 0.0;
    QTest::newRow("a final line end") << "30,3\n"
                                      << "the SIGMA '3\n' is not a number above 0 up to 100000" << 0.0 << 0.0 << 0.0;
    // The trailing comma makes a third, empty field, so the error names LAPSE instead of
    // complaining about the number of fields.
    QTest::newRow("an empty lapse") << "30,3,"
                                    << "the LAPSE '' is not a number from 0 to 0.1" << 0.0 << 0.0 << 0.0;
}

void TestSimulatedObserver::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(double, pse);
    QFETCH(double, sigma);
    QFETCH(double, lapse);
    // No accepted row expects -1, so a field the parser leaves unwritten fails the comparison.
    // That matters for the two-number form, where the lapse must be set to 0 although the text
    // does not give it.
    ObserverModel model{-1, -1, -1};
    QString why;
    QCOMPARE(parseObserverModel(text, &model, &why), error.isEmpty());
    // This runs for accepted texts too: success must leave the message empty.
    QCOMPARE(why, error);
    if (error.isEmpty()) {
        QCOMPARE(model.pse, pse);
        QCOMPARE(model.sigma, sigma);
        QCOMPARE(model.lapse, lapse);
    }
}

void TestSimulatedObserver::quantileMatchesPublishedValues_data()
{
    // Quantiles of the standard normal distribution as tables print them (R's qnorm agrees).
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("z");
    QTest::newRow("median") << 0.5 << 0.0;
    QTest::newRow("97.5 %") << 0.975 << 1.959963984540054;
    QTest::newRow("99 %") << 0.99 << 2.326347874040841;
    QTest::newRow("2.5 %, in the lower tail's formula") << 0.025 << -1.959963984540054;
    QTest::newRow("0.1 %") << 0.001 << -3.090232306167814;
    QTest::newRow("99.9 %, in the upper tail's formula") << 0.999 << 3.090232306167814;
    QTest::newRow("1e-10") << 1e-10 << -6.361340902404056;
}

void TestSimulatedObserver::quantileMatchesPublishedValues()
{
    QFETCH(double, u);
    QFETCH(double, z);
    QVERIFY2(std::abs(normalQuantile(u) - z) < 1e-12, qPrintable(QString::number(normalQuantile(u), 'g', 17)));
}

void TestSimulatedObserver::quantileInvertsErfcIntoTheTails()
{
    // Phi(quantile(u)) == u to a few units in the last place of u, from the smallest uniform a
    // draw gives (2^-54) to the largest (1 - 2^-54), on both sides of each formula's boundary.
    const double us[] = {0x1p-54, 1e-12, 1e-6, 0.0242, 0.02425, 0.0243, 0.1,      0.3,
                         0.5,     0.7,   0.9,  0.97,   0.97575, 0.9758, 1 - 1e-6, 1 - 0x1p-40};
    for (double u : us) {
        const double z = normalQuantile(u);
        // Phi(z) is 0.5 * erfc(-z / sqrt(2)). Below the median that is used directly, because erfc
        // keeps its relative precision for a small tail. From 0.5 up, the small upper tail is
        // computed and taken from 1.
        const double back = u < 0.5 ? 0.5 * std::erfc(-z / std::sqrt(2.0)) : 1 - 0.5 * std::erfc(z / std::sqrt(2.0));
        // The margin is relative to the nearer tail, plus a constant for rounding close to 1. At u
        // = 0.5 it is about 5e-14; at 1 - 1e-6 the constant 4e-16 is nearly all of it.
        QVERIFY2(
            std::abs(back - u) <= 1e-13 * std::min(u, 1 - u) + 4e-16,
            qPrintable(
                QStringLiteral("u %1: z %2 gives %3").arg(u, 0, 'g', 17).arg(z, 0, 'g', 17).arg(back, 0, 'g', 17)));
    }
    // Phi(-8) is about 6e-16 and 2^-54 is about 5.6e-17, so the quantile has to lie below -8 while
    // staying finite.
    QVERIFY(std::isfinite(normalQuantile(0x1p-54)) && normalQuantile(0x1p-54) < -8);
}

void TestSimulatedObserver::uniformIsTheTop53Bits()
{
    // The generator's first output for seed 20261216 is 17018893804051843414 (the standard fixes it).
    std::mt19937_64 reference(20261216);
    // This pins the generator itself first, so that a failure of the next comparison points at the
    // conversion to a double.
    QCOMPARE(reference(), 17018893804051843414ull);
    Draws draws(20261216);
    // Shifting out 11 of the 64 bits leaves 53, and 9007199254740992 is 2^53. The added half keeps
    // a zero output away from 0, where the quantile is infinite: it gives 0.5 / 2^53 = 2^-54.
    QCOMPARE(draws.uniform(), (double(17018893804051843414ull >> 11) + 0.5) / 9007199254740992.0);
}

void TestSimulatedObserver::answersFollowTheModel_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("lapse");
    // The expected share is lapse + (1 - 2 * lapse) * Phi((side - 30) / 4). For side 22 and lapse
    // 0.05, z is -2 and the share is 0.05 + 0.9 * 0.02275, about 0.07.
    QTest::addColumn<double>("expected"); // P(larger) at PSE 30, SIGMA 4
    QTest::newRow("at the PSE") << 30 << 0.0 << 0.5;
    QTest::newRow("one SIGMA above") << 34 << 0.0 << 0.8413447460685429;
    QTest::newRow("two SIGMA below, lapse 0.05") << 22 << 0.05 << 0.05 + 0.9 * 0.02275013194817921;
    QTest::newRow("far above, lapse 0.1: still wrong a tenth of the time") << 200 << 0.1 << 0.9;
}

void TestSimulatedObserver::answersFollowTheModel()
{
    QFETCH(int, side);
    QFETCH(double, lapse);
    QFETCH(double, expected);
    SimulatedObserver observer({30, 4, lapse}, 77);
    constexpr int n = 40000;
    int larger = 0;
    for (int k = 0; k < n; ++k)
        larger += observer.comparisonLooksLarger(side);
    const double p = double(larger) / n;
    // This is the binomial standard error. For a share of 0.5 it is sqrt(0.25 / 40000) = 0.0025,
    // so the check below allows 0.01 either way.
    const double se = std::sqrt(expected * (1 - expected) / n);
    QVERIFY2(std::abs(p - expected) < 4 * se, qPrintable(QStringLiteral("%1 against %2").arg(p).arg(expected)));
    // The same seed, the same answers.
    SimulatedObserver a({30, 4, lapse}, 5), b({30, 4, lapse}, 5);
    for (int k = 0; k < 100; ++k)
        QCOMPARE(a.comparisonLooksLarger(side), b.comparisonLooksLarger(side));
}

void TestSimulatedObserver::adjustmentsScatterAroundThePse()
{
    constexpr int n = 40000;
    // The PSE is not a whole number, so cutting off the fraction instead of rounding would move
    // the mean by about half a pixel, far past the 0.1 allowed. It also lies almost eight SIGMA
    // above 1, so the lower limit does not disturb the statistics.
    SimulatedObserver observer({40.3, 5, 0}, 11);
    double sum = 0, squares = 0;
    for (int k = 0; k < n; ++k) {
        const double side = observer.adjustedSide();
        sum += side;
        squares += side * side;
    }
    const double mean = sum / n;
    // The variance is taken as the mean of the squares less the square of the mean; about
    // sqrt(25.083) = 5.008 is expected.
    const double sd = std::sqrt(squares / n - mean * mean);
    // Rounding to whole sides adds a variance of 1/12.
    QVERIFY2(std::abs(mean - 40.3) < 4 * 5 / std::sqrt(double(n)), qPrintable(QString::number(mean)));
    QVERIFY2(std::abs(sd - std::sqrt(25 + 1.0 / 12)) < 0.1, qPrintable(QString::number(sd)));
    // Never below one pixel.
    SimulatedObserver small({1, 20, 0}, 3);
    for (int k = 0; k < 1000; ++k)
        QVERIFY(small.adjustedSide() >= 1);
}

QTEST_GUILESS_MAIN(TestSimulatedObserver)
#include "tst_simulatedobserver.moc"
