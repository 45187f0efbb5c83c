// The psychometric fits against R on the same data, the data no fit exists for, the bootstrap's
// independence of threads and its coverage, and the staircase's reversals.
#include "analysis/psychometric.h"
#include "analysis/psychometricbootstrap.h"
#include "analysis/staircaseestimate.h"
#include "fitcoverage.h"

#include <QTest>

#include <cmath>

// Checks the fitting, bootstrap and staircase functions as plain calculations, with no window and
// no files. Small builders turn parallel lists into side counts or staircase trials, and the data
// functions pair these with reference numbers or with words that a failure text must contain. The
// bootstrap tests first make a fit and then pass the same data, options and fit on together, since
// the simulation starts from that fit. Random results are tied down by fixed seeds, and compared
// exactly where only the thread count differs, or within a sampling margin where R or a known
// observer is the measure. The metatype declarations let these types be used as data columns.
Q_DECLARE_METATYPE(std::vector<SideCount>)
Q_DECLARE_METATYPE(PsychometricLink)
Q_DECLARE_METATYPE(LapseMode)
Q_DECLARE_METATYPE(std::vector<StaircaseTrial>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The three lists run in parallel and the loop follows the length of `sides`, so the other two
// must be at least as long. The third number counts the "larger" answers among the trials of that
// side, which makes 0 ≤ larger ≤ trials the valid range; some rows below break it on purpose.
std::vector<SideCount> counts(const std::vector<double> &sides, const std::vector<std::int64_t> &trials,
                              const std::vector<std::int64_t> &larger)
{
    std::vector<SideCount> c;
    for (size_t i = 0; i < sides.size(); ++i)
        c.push_back({sides[i], trials[i], larger[i]});
    return c;
}

// The data sets of tests/reference/psychometric.R, as there.
std::vector<SideCount> moderateSet()
{
    return counts({24, 27, 30, 33, 36, 39, 42}, {20, 20, 20, 20, 20, 20, 20}, {1, 3, 6, 11, 15, 18, 19});
}
std::vector<SideCount> steepSet()
{
    return counts({28, 29, 30, 31, 32, 33}, {15, 15, 15, 15, 15, 15}, {0, 1, 3, 13, 14, 15});
}
std::vector<SideCount> shallowSet()
{
    return counts({10, 20, 30, 40, 50, 60, 70, 80}, {12, 10, 14, 9, 11, 13, 10, 12}, {3, 4, 5, 5, 6, 8, 7, 9});
}
std::vector<SideCount> staircaseSet()
{
    return counts({29, 30, 31, 32, 33, 34, 35, 36, 37}, {2, 5, 11, 19, 24, 18, 10, 6, 3},
                  {0, 1, 3, 7, 12, 12, 8, 5, 3});
}
std::vector<SideCount> lapsesSet()
{
    return counts({20, 24, 28, 32, 36, 40, 44, 48}, {40, 40, 40, 40, 40, 40, 40, 40}, {3, 2, 8, 17, 30, 37, 36, 38});
}

// F⁻¹(0.75), from R: qnorm(0.75) and qlogis(0.75) = log(3).
double independentJndFactor(PsychometricLink link)
{
    // Multiplied by sigma, this gives the distance from the PSE to the side where F reaches 0.75.
    // For the moderate set with probit that is 5.28896 × 0.67449, or about 3.567. The lapse does
    // not enter, because F is the curve before lapses are mixed in.
    return link == PsychometricLink::Probit ? 0.67448975019608171 : 1.0986122886681098;
}

std::vector<StaircaseTrial> track(const std::vector<double> &sides, const QString &answers)
{
    std::vector<StaircaseTrial> t;
    // An 'L' becomes true and any other letter false. The string needs at least one letter for
    // each side, since at() must not be given a position past its end.
    for (size_t i = 0; i < sides.size(); ++i)
        t.push_back({sides[i], answers.at(qsizetype(i)) == QLatin1Char('L')});
    return t;
}

} // namespace

class TestPsychometric : public QObject
{
    Q_OBJECT
private slots:
    void equalsR_data();
    void equalsR();
    void noFitExists_data();
    void noFitExists();
    void sidesAreCountedOnce();
    void bootstrapIsTheSameOnAnyThreads_data();
    void bootstrapIsTheSameOnAnyThreads();
    void goodnessOfFitIsRs_data();
    void goodnessOfFitIsRs();
    void bootstrapRefusesWhatItCannotDo();
    void percentileIsRsType7_data();
    void percentileIsRsType7();
    void bootstrapCoversTheTruePse();
    void reversalsAndTheirMeans_data();
    void reversalsAndTheirMeans();
};

void TestPsychometric::equalsR_data()
{
    QTest::addColumn<std::vector<SideCount>>("data");
    QTest::addColumn<PsychometricLink>("link");
    QTest::addColumn<LapseMode>("mode");
    // The lapse handed to the fit as an option, kept apart from `lambda`, the lapse expected back.
    // They agree in the fixed rows; the free rows pass 0.0 and expect whatever the fit finds.
    QTest::addColumn<double>("lapse");
    QTest::addColumn<double>("mu");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("lambda");
    QTest::addColumn<double>("logLik");
    QTest::addColumn<double>("deviance");

    // The numbers are R's, printed by tests/reference/psychometric.R (its output beside it,
    // psychometric.Rout): glm(cbind(yes, no) ~ side, binomial(link)) with µ = −b0/b1, σ = 1/b1,
    // logLik() and deviance(); the fixed lapse 0.04 by glm with the link λ + (1 − 2λ)F; the free
    // lapse by optim(method = "L-BFGS-B") of the same log-likelihood, λ in [0, 0.1].
    const auto P = PsychometricLink::Probit, L = PsychometricLink::Logit;
    const auto fixed = LapseMode::Fixed, free = LapseMode::Free;
    // clang-format off
    QTest::newRow("moderate, probit")             << moderateSet() << P << fixed << 0.0  << 32.54198007 << 5.288956358 << 0.0 << -9.682631473 << 0.1643320053;
    QTest::newRow("moderate, probit, lapse 0.04") << moderateSet() << P << fixed << 0.04 << 32.49647533 << 4.385273833 << 0.04 << -9.670675594 << 0.140420248;
    QTest::newRow("moderate, probit, free lapse") << moderateSet() << P << free << 0.0   << 32.50928556 << 4.742617718 << 0.02322215951 << -9.638581583 << 0.0762322266;
    QTest::newRow("moderate, logit")              << moderateSet() << L << fixed << 0.0  << 32.52091786 << 3.06083213 << 0.0 << -9.644530104 << 0.08812926753;
    QTest::newRow("moderate, logit, lapse 0.04")  << moderateSet() << L << fixed << 0.04 << 32.49361952 << 2.545403033 << 0.04 << -9.763363512 << 0.3257960849;
    QTest::newRow("moderate, logit, free lapse")  << moderateSet() << L << free << 0.0   << 32.51864125 << 3.030653739 << 0.002180835983 << -9.644224491 << 0.08751804154;
    QTest::newRow("steep, probit")                << steepSet() << P << fixed << 0.0  << 30.43754067 << 0.835624746 << 0.0 << -5.946627356 << 2.785862723;
    QTest::newRow("steep, probit, lapse 0.04")    << steepSet() << P << fixed << 0.04 << 30.42372264 << 0.4575617717 << 0.04 << -6.000586312 << 2.893780637;
    // The best free lapse here lies on the lower bound 0, so the expected numbers are those of the
    // row with the lapse fixed at 0. An optimiser that could not settle on the bound would show up
    // in this row.
    QTest::newRow("steep, probit, free lapse")    << steepSet() << P << free << 0.0   << 30.43754067 << 0.835624746 << 0.0 << -5.946627356 << 2.785862723;
    QTest::newRow("steep, logit")                 << steepSet() << L << fixed << 0.0  << 30.43285631 << 0.4458876662 << 0.0 << -5.660857782 << 2.214323576;
    QTest::newRow("steep, logit, lapse 0.04")     << steepSet() << L << fixed << 0.04 << 30.41743953 << 0.2782461952 << 0.04 << -5.942825147 << 2.778258306;
    // Sigma differs from the fixed row only in the eighth decimal, 0.4458876709 against
    // 0.4458876662. That is the reference optimiser's own stopping error, far below the 1e-4
    // allowed for free fits.
    QTest::newRow("steep, logit, free lapse")     << steepSet() << L << free << 0.0   << 30.43285631 << 0.4458876709 << 0.0 << -5.660857782 << 2.214323576;
    QTest::newRow("shallow, probit")              << shallowSet() << P << fixed << 0.0  << 42.50601127 << 54.35988456 << 0.0 << -11.51053465 << 0.5668727982;
    QTest::newRow("shallow, probit, lapse 0.04")  << shallowSet() << P << fixed << 0.04 << 42.47501907 << 49.51296879 << 0.04 << -11.51148761 << 0.5687787171;
    QTest::newRow("shallow, probit, free lapse")  << shallowSet() << P << free << 0.0   << 42.50601127 << 54.35988456 << 0.0 << -11.51053465 << 0.5668727982;
    QTest::newRow("shallow, logit")               << shallowSet() << L << fixed << 0.0  << 42.46873597 << 33.60520747 << 0.0 << -11.51178376 << 0.5693710173;
    QTest::newRow("shallow, logit, lapse 0.04")   << shallowSet() << L << fixed << 0.04 << 42.43315936 << 30.53554313 << 0.04 << -11.51330939 << 0.5724222833;
    QTest::newRow("shallow, logit, free lapse")   << shallowSet() << L << free << 0.0   << 42.46873597 << 33.60520747 << 0.0 << -11.51178376 << 0.5693710173;
    QTest::newRow("staircase's sides, probit")    << staircaseSet() << P << fixed << 0.0  << 32.86203158 << 2.726104323 << 0.0 << -9.979517912 << 1.016703922;
    QTest::newRow("staircase's sides, probit, lapse 0.04") << staircaseSet() << P << fixed << 0.04 << 32.86323806 << 2.452822254 << 0.04 << -10.04449568 << 1.146659466;
    QTest::newRow("staircase's sides, probit, free lapse") << staircaseSet() << P << free << 0.0 << 32.86203158 << 2.726104359 << 0.0 << -9.979517912 << 1.016703922;
    QTest::newRow("staircase's sides, logit")     << staircaseSet() << L << fixed << 0.0  << 32.86362049 << 1.65290647 << 0.0 << -10.01989414 << 1.097456386;
    QTest::newRow("staircase's sides, logit, lapse 0.04") << staircaseSet() << L << fixed << 0.04 << 32.86599233 << 1.479714631 << 0.04 << -10.08827554 << 1.234219185;
    QTest::newRow("staircase's sides, logit, free lapse") << staircaseSet() << L << free << 0.0 << 32.86362049 << 1.652906485 << 0.0 << -10.01989414 << 1.097456386;
    QTest::newRow("lapses at both ends, probit")  << lapsesSet() << P << fixed << 0.0  << 32.9288403 << 7.280615517 << 0.0 << -17.9476342 << 10.06325053;
    QTest::newRow("lapses at both ends, probit, lapse 0.04") << lapsesSet() << P << fixed << 0.04 << 32.70967472 << 4.726413337 << 0.04 << -14.61023973 << 3.388461604;
    // Here the lapse matters most: as it goes from 0 to 0.04 to the fitted 0.065, the deviance
    // falls from 10.06 to 3.39 to 1.80 and sigma from 7.28 to 4.02. With no lapse allowed, the
    // curve has to flatten to account for the wrong answers at the outer sides.
    QTest::newRow("lapses at both ends, probit, free lapse") << lapsesSet() << P << free << 0.0 << 32.67248396 << 4.018859581 << 0.06497184684 << -13.81807053 << 1.804123188;
    QTest::newRow("lapses at both ends, logit")   << lapsesSet() << L << fixed << 0.0  << 32.85866832 << 4.033506741 << 0.0 << -16.59713181 << 7.362245748;
    QTest::newRow("lapses at both ends, logit, lapse 0.04") << lapsesSet() << L << fixed << 0.04 << 32.72151384 << 2.786648546 << 0.04 << -14.28651837 << 2.741018874;
    QTest::newRow("lapses at both ends, logit, free lapse") << lapsesSet() << L << free << 0.0 << 32.70190411 << 2.423679265 << 0.05954540844 << -13.92552681 << 2.019035767;
    // clang-format on
}

void TestPsychometric::equalsR()
{
    QFETCH(std::vector<SideCount>, data);
    QFETCH(PsychometricLink, link);
    QFETCH(LapseMode, mode);
    QFETCH(double, lapse);
    QFETCH(double, mu);
    QFETCH(double, sigma);
    QFETCH(double, lambda);
    QFETCH(double, logLik);
    QFETCH(double, deviance);

    const PsychometricFit fit = fitPsychometric(data, {link, mode, lapse});
    // The check must come before the estimate is dereferenced: a failed QVERIFY2 leaves the
    // function, and an absent fit is reported with its own failure text.
    QVERIFY2(fit.exists(), fit.failure.c_str());
    const PsychometricEstimate &e = *fit.estimate;
    // glm's fits to 4 significant digits; optim's to 1e-4.
    auto near = [mode](double actual, double expected) {
        // The fixed tolerance is relative, so for a sigma of 5.28896 it allows about 0.00026. The
        // absolute value around `expected` is needed because log-likelihoods are negative and
        // would otherwise give a negative tolerance that nothing meets.
        return mode == LapseMode::Free ? std::abs(actual - expected) <= 1e-4
                                       : std::abs(actual - expected) <= 5e-5 * std::abs(expected);
    };
    auto message = [](const char *what, double actual, double expected) {
        return QByteArray(what) + " " + QByteArray::number(actual, 'g', 10) + ", R " +
               QByteArray::number(expected, 'g', 10);
    };
    QVERIFY2(near(e.pse, mu), message("mu", e.pse, mu));
    QVERIFY2(near(e.sigma, sigma), message("sigma", e.sigma, sigma));
    QVERIFY2(near(e.logLik, logLik), message("loglik", e.logLik, logLik));
    QVERIFY2(std::abs(e.lapse - lambda) <= 1e-4, message("lapse", e.lapse, lambda));
    // The tolerance is relative above 1 and absolute below it. A deviance of 10.06 may be off by
    // about 0.001, while one of 0.076 still gets 0.0001; a purely relative bound would ask for far
    // more digits of such a small number.
    QVERIFY2(std::abs(e.deviance - deviance) <= 1e-4 * std::max(1.0, deviance),
             message("deviance", e.deviance, deviance));
    QVERIFY2(std::abs(e.jnd - e.sigma * independentJndFactor(link)) <= 1e-12 * e.jnd, message("jnd", e.jnd, e.sigma));
    std::int64_t trials = 0;
    for (const SideCount &c : data)
        trials += c.trials;
    QCOMPARE(fit.trials, trials);
    // Holds because each set in the table lists distinct sides, all with trials. Repeated or empty
    // sides would make the fit's count smaller than the list.
    QCOMPARE(fit.sides, int(data.size()));
}

void TestPsychometric::noFitExists_data()
{
    QTest::addColumn<std::vector<SideCount>>("data");
    QTest::addColumn<LapseMode>("mode");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<QString>("reason"); // words the failure text must contain

    const auto fixed = LapseMode::Fixed, free = LapseMode::Free;
    QTest::newRow("all answers larger") << counts({28, 30, 32}, {10, 10, 10}, {10, 10, 10}) << fixed << 0.0
                                        << "all answers \"larger\"";
    QTest::newRow("all answers not larger")
        << counts({28, 30, 32}, {10, 10, 10}, {0, 0, 0}) << free << 0.0 << "all answers \"not larger\"";
    QTest::newRow("one side only") << counts({30}, {20}, {9}) << fixed << 0.0 << "fewer than two distinct sides";
    // Both entries are side 30, so after merging one side with 30 trials remains, and a single
    // side cannot fix both a position and a slope.
    QTest::newRow("one side given twice")
        << counts({30, 30}, {20, 10}, {9, 4}) << fixed << 0.0 << "fewer than two distinct sides";
    // A threshold anywhere between 30 and 32 sorts the answers without error. The likelihood then
    // keeps growing as sigma shrinks towards 0, so no finite sigma is best.
    QTest::newRow("perfect separation") << counts({28, 30, 32, 34}, {10, 10, 10, 10}, {0, 0, 10, 10}) << fixed << 0.0
                                        << "complete separation";
    QTest::newRow("perfect separation, free lapse")
        << counts({28, 30, 32, 34}, {10, 10, 10, 10}, {0, 0, 10, 10}) << free << 0.0 << "complete separation";
    // The answers are separated but run the wrong way. The expected words show that separation is
    // reported here, not the slope.
    QTest::newRow("perfect separation, falling")
        << counts({28, 30, 32, 34}, {10, 10, 10, 10}, {10, 10, 0, 0}) << fixed << 0.0 << "complete separation";
    // Only side 30 has mixed answers. A curve can hold F(30) at 4/10 while sigma shrinks towards
    // 0, which brings the other sides ever closer to certainty, so again there is no maximum to
    // find.
    QTest::newRow("quasi-complete separation: one mixed side between")
        << counts({28, 30, 32, 34}, {10, 10, 10, 10}, {0, 4, 10, 10}) << fixed << 0.0 << "quasi-complete separation";
    // With a lapse of 0.05 the chances stay between 0.05 and 0.95. A shrinking sigma pushes sides
    // 28 and 30 down to that floor while side 32 can stay at 6/10, so a lapse does not rescue such
    // data.
    QTest::newRow("quasi-complete separation with a fixed lapse")
        << counts({28, 30, 32}, {10, 10, 10}, {0, 0, 6}) << fixed << 0.05 << "quasi-complete separation";
    QTest::newRow("two sides, one of them one way")
        << counts({28, 30}, {10, 10}, {3, 10}) << fixed << 0.0 << "quasi-complete separation";
    QTest::newRow("separated once the order is sorted out")
        << counts({34, 28, 32, 30}, {10, 10, 10, 10}, {10, 0, 10, 0}) << fixed << 0.0 << "complete separation";
    // The answers overlap, so this is not separation: a best line exists, but it falls. Sigma is
    // the inverse of the slope and would come out negative, so such a fit counts as none.
    QTest::newRow("larger falls with the side")
        << counts({28, 30, 32, 34}, {10, 10, 10, 10}, {8, 6, 5, 2}) << fixed << 0.0 << "slope is not positive";
    // No separation, as sides 28 and 34 have mixed answers. But the shares 0.1, 0, 1 and 0.9 lie
    // at or beyond the limits 0.1 and 0.9 that this lapse sets, so the likelihood is highest for a
    // sheer step between 30 and 32, which a finite sigma only approaches.
    QTest::newRow("a step under a fixed lapse")
        << counts({28, 30, 32, 34}, {10, 10, 10, 10}, {1, 0, 10, 9}) << fixed << 0.1 << "step between two sides";
    QTest::newRow("no trials") << counts({28, 30}, {0, 0}, {0, 0}) << fixed << 0.0 << "no trials";
    QTest::newRow("nothing") << std::vector<SideCount>{} << fixed << 0.0 << "no trials";
    QTest::newRow("more larger than trials") << counts({28, 30}, {10, 10}, {3, 11}) << fixed << 0.0 << "invalid counts";
    QTest::newRow("negative trials") << counts({28, 30}, {-1, 10}, {0, 5}) << fixed << 0.0 << "invalid counts";
    QTest::newRow("a side not a number") << counts({std::nan(""), 30}, {10, 10}, {2, 5}) << fixed << 0.0
                                         << "invalid counts";
    QTest::newRow("an infinite side") << counts({28, HUGE_VAL}, {10, 10}, {2, 5}) << fixed << 0.0 << "invalid counts";
    // INT64_MAX + 1 does not fit the 64-bit counter, and signed overflow is undefined in C++, so
    // the sum has to be checked before it is made. Both entries share side 28, yet the expected
    // reason is the overflow and not the lack of a second side.
    QTest::newRow("trials past the counter")
        << counts({28, 28}, {INT64_MAX, 1}, {1, 0}) << fixed << 0.0 << "too many trials";
    // Each side is finite, but the square of 1e200 would be 1e400, beyond the largest double of
    // about 1.8e308, and would turn into infinity.
    QTest::newRow("sides too far apart to square")
        << counts({-1e200, 1e200}, {10, 10}, {3, 6}) << fixed << 0.0 << "too far apart";
    // The upper bound itself is allowed: the step row above uses a lapse of 0.1 and fails for
    // another reason.
    QTest::newRow("lapse above 0.1") << moderateSet() << fixed << 0.11 << "lapse must lie between";
    QTest::newRow("negative lapse") << moderateSet() << fixed << -0.01 << "lapse must lie between";
    // Comparisons with NaN are false, so a range test written as "below 0 or above 0.1" would let
    // it pass.
    QTest::newRow("lapse not a number") << moderateSet() << fixed << std::nan("") << "lapse must lie between";
}

void TestPsychometric::noFitExists()
{
    QFETCH(std::vector<SideCount>, data);
    QFETCH(LapseMode, mode);
    QFETCH(double, lapse);
    QFETCH(QString, reason);

    const PsychometricFit fit = fitPsychometric(data, {PsychometricLink::Probit, mode, lapse});
    QVERIFY2(!fit.exists(), "a fit was given");
    QVERIFY2(QString::fromStdString(fit.failure).contains(reason), fit.failure.c_str());
    // The bootstrap is handed the failed fit as it is and has to report failure itself, without
    // reading an estimate that is not there.
    const PsychometricBootstrap b = bootstrapPsychometric(data, {PsychometricLink::Probit, mode, lapse}, fit, {});
    QVERIFY(!b.exists());
}

// Sides given in any order, some more than once, or with no trials, are the same data.
void TestPsychometric::sidesAreCountedOnce()
{
    // Merged by side, this is moderateSet(): 42 gets 12 + 8 = 20 trials with 11 + 8 = 19 larger,
    // and 33 gets 8 + 12 = 20 with 5 + 6 = 11. Side 50 has no trials and must not count, which
    // leaves 7 sides and 140 trials.
    const std::vector<SideCount> scattered = {{42, 12, 11}, {24, 20, 1},  {33, 8, 5},  {30, 20, 6}, {27, 20, 3},
                                              {36, 20, 15}, {39, 20, 18}, {33, 12, 6}, {42, 8, 8},  {50, 0, 0}};
    const PsychometricFit merged = fitPsychometric(moderateSet());
    const PsychometricFit fit = fitPsychometric(scattered);
    QVERIFY(fit.exists());
    QCOMPARE(fit.trials, 140);
    QCOMPARE(fit.sides, 7);
    QVERIFY(std::abs(fit.estimate->pse - merged.estimate->pse) < 1e-9);
    QVERIFY(std::abs(fit.estimate->sigma - merged.estimate->sigma) < 1e-9);
    QVERIFY(std::abs(fit.estimate->logLik - merged.estimate->logLik) < 1e-9);

    // The same from single answers.
    std::vector<ForcedChoiceAnswer> answers;
    for (const SideCount &c : scattered) {
        // Unrolls a count into single answers, the larger ones first: {42, 12, 11} gives eleven
        // true and one false. Side 50 yields no answer and so cannot appear in the recount.
        for (std::int64_t i = 0; i < c.trials; ++i)
            answers.push_back({c.side, i < c.larger});
    }
    // The comparison goes element by element, so countBySide() must also return the sides in
    // ascending order although the answers came in scattered.
    QCOMPARE(countBySide(answers), moderateSet());
}

void TestPsychometric::bootstrapIsTheSameOnAnyThreads_data()
{
    QTest::addColumn<std::vector<SideCount>>("data");
    QTest::addColumn<LapseMode>("mode");
    QTest::addColumn<bool>("someFail"); // some simulated data sets are separated

    QTest::newRow("moderate slope") << moderateSet() << LapseMode::Fixed << false;
    // The fitted sigma, about 0.84, is smaller than the step of 1 between sides, so some simulated
    // data sets come out separated and have no fit. They must be counted as failed, and the count
    // must not depend on the threads either.
    QTest::newRow("steep: some replicates separated") << steepSet() << LapseMode::Fixed << true;
    QTest::newRow("free lapse") << lapsesSet() << LapseMode::Free << false;
}

void TestPsychometric::bootstrapIsTheSameOnAnyThreads()
{
    QFETCH(std::vector<SideCount>, data);
    QFETCH(LapseMode, mode);
    QFETCH(bool, someFail);

    const PsychometricOptions options{PsychometricLink::Probit, mode, 0};
    const PsychometricFit fit = fitPsychometric(data, options);
    QVERIFY(fit.exists());
    const int replicates = mode == LapseMode::Free ? 60 : 400;
    std::vector<PsychometricBootstrap> runs;
    // The braces hold, in order, the number of replicates, the interval's level, the seed and the
    // number of threads. Only the last changes between the runs.
    for (int jobs : {1, 2, 7})
        runs.push_back(bootstrapPsychometric(data, options, fit, {replicates, 0.95, 12345, jobs}));
    // Taken after the loop has ended, because a push_back that reallocates would leave a reference
    // into the vector dangling.
    const PsychometricBootstrap &one = runs.front();
    QVERIFY2(one.exists(), one.failure.c_str());
    QCOMPARE(one.replicates, replicates);
    QCOMPARE(one.failed > 0, someFail);
    QVERIFY(one.pseLow < fit.estimate->pse && fit.estimate->pse < one.pseHigh);
    QVERIFY(one.jndLow < one.jndHigh);
    QVERIFY(one.goodnessOfFit > 0 && one.goodnessOfFit <= 1);
    for (const PsychometricBootstrap &other : runs) {
        QCOMPARE(other.failed, one.failed);
        // Exactly: the same draws and the same refits, whichever thread did them.
        QVERIFY(other.pseLow == one.pseLow && other.pseHigh == one.pseHigh);
        QVERIFY(other.jndLow == one.jndLow && other.jndHigh == one.jndHigh);
        QVERIFY(other.goodnessOfFit == one.goodnessOfFit);
    }
    const PsychometricBootstrap otherSeed = bootstrapPsychometric(data, options, fit, {replicates, 0.95, 12346, 2});
    QVERIFY(otherSeed.exists());
    // One differing end is enough. Percentiles of another sample could agree at one end, but if
    // both ends matched, the seed would seem to have no effect.
    QVERIFY(otherSeed.pseLow != one.pseLow || otherSeed.pseHigh != one.pseHigh);
    QVERIFY(otherSeed.jndLow != one.jndLow || otherSeed.jndHigh != one.jndHigh);
    // A wider level gives a wider interval from the same replicates.
    const PsychometricBootstrap wider = bootstrapPsychometric(data, options, fit, {replicates, 0.99, 12345, 2});
    // The seed is 12345 again, so the two intervals cut the same sorted estimates at different
    // ranks and must nest. With another seed this order would not be assured.
    QVERIFY(wider.pseLow <= one.pseLow && wider.pseHigh >= one.pseHigh);
    QVERIFY(wider.pseHigh - wider.pseLow > one.pseHigh - one.pseLow);
}

void TestPsychometric::goodnessOfFitIsRs_data()
{
    QTest::addColumn<std::vector<SideCount>>("data");
    QTest::addColumn<PsychometricLink>("link");
    QTest::addColumn<double>("expected");
    // R's own parametric bootstrap of the same fits (rbinom, glm; 4,000 data sets), printed by
    // tests/reference/psychometric.R. The χ² p of the deviance, beside it there, is 0.122 and
    // 0.289 for the poor fits: 40 trials per side are too few for the χ² to hold.
    QTest::newRow("lapses, probit: a poor fit") << lapsesSet() << PsychometricLink::Probit << 0.1540;
    QTest::newRow("lapses, logit") << lapsesSet() << PsychometricLink::Logit << 0.3635;
    // The deviance is only 0.16 here, and practically every simulated data set deviates more,
    // hence a share of 1.
    QTest::newRow("moderate, probit: a close fit") << moderateSet() << PsychometricLink::Probit << 1.0;
    QTest::newRow("moderate, logit") << moderateSet() << PsychometricLink::Logit << 1.0;
}

void TestPsychometric::goodnessOfFitIsRs()
{
    QFETCH(std::vector<SideCount>, data);
    QFETCH(PsychometricLink, link);
    QFETCH(double, expected);
    const PsychometricOptions options{link, LapseMode::Fixed, 0};
    const PsychometricFit fit = fitPsychometric(data, options);
    QVERIFY(fit.exists());
    const PsychometricBootstrap b = bootstrapPsychometric(data, options, fit, {1000, 0.95, 7, 2});
    QVERIFY(b.exists());
    QCOMPARE(b.failed, 0);
    // Two shares of random draws: the standard error of their difference is below 0.02.
    QVERIFY2(std::abs(b.goodnessOfFit - expected) < 0.05, QByteArray::number(b.goodnessOfFit));
}

void TestPsychometric::bootstrapRefusesWhatItCannotDo()
{
    const std::vector<SideCount> data = moderateSet();
    const PsychometricFit fit = fitPsychometric(data);
    QVERIFY(!bootstrapPsychometric(data, {}, fit, {0, 0.95, 1, 1}).exists());
    // Both ends of the level's range are excluded: 1 and 0 are refused like NaN, which no range
    // comparison would catch by being true.
    QVERIFY(!bootstrapPsychometric(data, {}, fit, {100, 1.0, 1, 1}).exists());
    QVERIFY(!bootstrapPsychometric(data, {}, fit, {100, 0.0, 1, 1}).exists());
    QVERIFY(!bootstrapPsychometric(data, {}, fit, {100, std::nan(""), 1, 1}).exists());
    // One replicate cannot give an interval.
    QVERIFY(!bootstrapPsychometric(data, {}, fit, {1, 0.95, 1, 1}).exists());
    // A group of more trials than the bootstrap draws.
    const std::vector<SideCount> huge = {{28, 600000, 100000}, {30, 600000, 500000}};
    const PsychometricFit hugeFit = fitPsychometric(huge);
    // The fit itself copes with 600,000 trials a side, so the refusal that follows comes from the
    // bootstrap's own limit on a group.
    QVERIFY(hugeFit.exists());
    QVERIFY(!bootstrapPsychometric(huge, {}, hugeFit, {10, 0.95, 1, 1}).exists());
    // More threads than replicates, and "as many as the machine has".
    QVERIFY(bootstrapPsychometric(data, {}, fit, {3, 0.95, 1, 64}).exists());
    QVERIFY(bootstrapPsychometric(data, {}, fit, {20, 0.95, 1, 0}).exists());
    // The chances 0 and 1 are drawn as such.
    std::mt19937_64 generator = replicateGenerator(1, 0);
    // At these chances the outcome is certain whatever state the generator is in, so the seed
    // chosen above does not matter.
    QCOMPARE(drawLarger(generator, 50, 0.0), 0);
    QCOMPARE(drawLarger(generator, 50, 1.0), 50);
}

void TestPsychometric::percentileIsRsType7_data()
{
    QTest::addColumn<double>("probability");
    QTest::addColumn<double>("expected");
    // R: quantile(c(3, 1, 4, 1, 5, 9, 2, 6), p)
    QTest::newRow("0") << 0.0 << 1.0;
    QTest::newRow("0.025") << 0.025 << 1.0;
    // With n sorted values, type 7 reads at the zero-based position (n − 1)p and interpolates.
    // Sorted, the values are 1, 1, 2, 3, 4, 5, 6, 9; for p = 0.3 the position is 7 × 0.3 = 2.1, a
    // tenth of the way from 2 to 3, giving 2.1.
    QTest::newRow("0.3") << 0.3 << 2.1;
    QTest::newRow("0.5") << 0.5 << 3.5;
    // Position 7 × 0.975 = 6.825 lies between 6 and 9, so the result is 6 + 0.825 × 3 = 8.475.
    QTest::newRow("0.975") << 0.975 << 8.475;
    // Position 7 is the last value itself; there is no following value to interpolate towards.
    QTest::newRow("1") << 1.0 << 9.0;
}

void TestPsychometric::percentileIsRsType7()
{
    QFETCH(double, probability);
    QFETCH(double, expected);
    std::vector<double> values = {3, 1, 4, 1, 5, 9, 2, 6};
    // The positions behind the expected numbers count from the smallest value, so the list is
    // sorted before percentile() sees it.
    std::sort(values.begin(), values.end());
    QVERIFY2(std::abs(percentile(values, probability) - expected) < 1e-12,
             QByteArray::number(percentile(values, probability), 'g', 17));
}

// A small run of bench_fitcoverage's simulation (which runs 1,000 data sets of 1,000 replicates):
// 200 data sets of a known observer, 200 replicates each. The true PSE must lie in about 95 % of
// the 95 % intervals; with 200 intervals the standard error of the share is 1.5 %.
void TestPsychometric::bootstrapCoversTheTruePse()
{
    CoverageRun run;
    run.dataSets = 200;
    run.replicates = 200;
    const Coverage c = bootstrapCoverage(run);
    // With no data set dropped, the share below is taken over all 200 and is not flattered by
    // leaving out awkward ones.
    QCOMPARE(c.noFit, 0);
    QCOMPARE(c.intervals, 200);
    const double share = double(c.pseCovered) / c.intervals;
    // For 200 intervals this accepts 180 to 198 that contain the true value, roughly three
    // standard errors to either side of 95 %.
    QVERIFY2(share >= 0.90 && share <= 0.99, QByteArray::number(share));
    // The 50 % interval covers about half as often.
    run.level = 0.5;
    // Guards against intervals that cover well merely because they are too wide or ignore the
    // level. The standard error at one half is about 3.5 %, so the bounds, 80 to 120 of 200, again
    // lie nearly three errors out.
    const Coverage half = bootstrapCoverage(run);
    const double halfShare = double(half.pseCovered) / half.intervals;
    QVERIFY2(halfShare >= 0.40 && halfShare <= 0.60, QByteArray::number(halfShare));
}

void TestPsychometric::reversalsAndTheirMeans_data()
{
    QTest::addColumn<std::vector<StaircaseTrial>>("first");
    QTest::addColumn<std::vector<StaircaseTrial>>("second");
    QTest::addColumn<int>("used");
    QTest::addColumn<std::vector<int>>("reversals"); // of the first track
    QTest::addColumn<double>("firstMean");           // NaN: none
    QTest::addColumn<double>("bothMean");            // NaN: none

    const double none = std::nan("");
    // L: "larger" (the next step goes down), S: "not larger" (up). Worked by hand: a reversal
    // wherever the letter changes, at that trial's side.
    const auto descending = track({40, 39, 38, 37, 36}, "LLLLL");
    const auto oscillating =
        track({40, 39, 38, 37, 36, 35, 34, 35, 34, 35, 36, 35, 34, 35, 36, 37, 36}, "LLLLLLSLSSLLSSSLL");
    // Reversals of `oscillating` at trials 6 (34), 7 (35), 8 (34), 10 (36), 12 (34), 15 (37): six.
    const auto other = track({20, 21, 22, 23, 24, 23, 24, 23, 22, 23, 22, 23, 24, 23}, "SSSSLSLLSLSSLS");
    // Reversals of `other` at 4 (24), 5 (23), 6 (24), 8 (22), 9 (23), 10 (22), 12 (24), 13 (23):
    // the last six 24, 22, 23, 22, 24, 23, mean 23.
    QTest::newRow("no reversal") << descending << other << 6 << std::vector<int>{} << none << none;
    QTest::newRow("exactly six") << oscillating << other << 6 << std::vector<int>{6, 7, 8, 10, 12, 15}
                                 << (34 + 35 + 34 + 36 + 34 + 37) / 6.0 << (210 + 138) / 12.0;
    // The latest reversals are used: 34, 36, 34 and 37 sum to 141, mean 35.25. The last four of
    // `other` add 92, so the common mean is 233 / 8 = 29.125.
    QTest::newRow("the last four of six") << oscillating << other << 4 << std::vector<int>{6, 7, 8, 10, 12, 15}
                                          << (34 + 36 + 34 + 37) / 4.0 << (141 + 23 + 22 + 24 + 23) / 8.0;
    QTest::newRow("fewer than asked") << oscillating << other << 7 << std::vector<int>{6, 7, 8, 10, 12, 15} << none
                                      << none;
    // The side stays at 1 for the first three trials, so a reversal cannot be read from the
    // movement of the sides. The change of answer at index 2 marks it even though the side did not
    // move.
    QTest::newRow("a reversal at the limit of the sides")
        << track({1, 1, 1, 2, 1}, "LLSLS") << other << 3 << std::vector<int>{2, 3, 4} << (1 + 2 + 1) / 3.0
        << (4 + 22 + 24 + 23) / 6.0;
    // Four trials give three reversals: the first has no earlier answer to differ from.
    QTest::newRow("the answer changes on every trial")
        << track({30, 31, 30, 31}, "SLSL") << other << 3 << std::vector<int>{1, 2, 3} << (31 + 30 + 31) / 3.0
        << (92 + 22 + 24 + 23) / 6.0;
}

void TestPsychometric::reversalsAndTheirMeans()
{
    QFETCH(std::vector<StaircaseTrial>, first);
    QFETCH(std::vector<StaircaseTrial>, second);
    QFETCH(int, used);
    QFETCH(std::vector<int>, reversals);
    QFETCH(double, firstMean);
    QFETCH(double, bothMean);

    QCOMPARE(staircaseReversals(first), reversals);
    const StaircaseEstimate e = staircaseEstimate({first, second}, used);
    QCOMPARE(e.tracks.size(), size_t(2));
    QCOMPARE(e.tracks[0].reversals, int(reversals.size()));
    // NaN stands for "no mean" in the table and is unequal even to itself, so presence is compared
    // through isnan() and the value is checked only when there is one.
    QCOMPARE(e.tracks[0].mean.has_value(), !std::isnan(firstMean));
    if (e.tracks[0].mean)
        QVERIFY2(std::abs(*e.tracks[0].mean - firstMean) < 1e-12, QByteArray::number(*e.tracks[0].mean));
    QCOMPARE(e.mean.has_value(), !std::isnan(bothMean));
    // The failure text and the common mean exclude each other: exactly one of them is given.
    QCOMPARE(e.failure.empty(), e.mean.has_value());
    if (e.mean)
        QVERIFY2(std::abs(*e.mean - bothMean) < 1e-12, QByteArray::number(*e.mean));
}

// The guiless main creates a QCoreApplication, so these calculations run without a display.
QTEST_GUILESS_MAIN(TestPsychometric)
#include "tst_psychometric.moc"
