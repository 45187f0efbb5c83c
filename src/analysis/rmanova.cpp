#include "rmanova.h"

#include "distributions.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace {

// An orthonormal basis of the contrasts among k levels (normalised Helmert contrasts): every
// orthonormal basis gives the same sums of squares, epsilons and Mauchly's W.
Eigen::MatrixXd orthonormalContrasts(Eigen::Index k)
{
    Eigen::MatrixXd c = Eigen::MatrixXd::Zero(k, k - 1);
    for (Eigen::Index j = 1; j < k; ++j) {
        const double scale = 1 / std::sqrt(double(j) * double(j + 1));
        for (Eigen::Index i = 0; i < j; ++i)
            c(i, j - 1) = scale;
        c(j, j - 1) = -double(j) * scale;
    }
    return c;
}

Eigen::MatrixXd meanColumn(Eigen::Index k)
{
    return Eigen::MatrixXd::Constant(k, 1, 1 / std::sqrt(double(k)));
}

Eigen::MatrixXd kronecker(const Eigen::MatrixXd &a, const Eigen::MatrixXd &b)
{
    Eigen::MatrixXd k(a.rows() * b.rows(), a.cols() * b.cols());
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j)
            k.block(i * b.rows(), j * b.cols(), b.rows(), b.cols()) = a(i, j) * b;
    return k;
}

struct Transformed
{
    double effectSs = 0, errorSs = 0;
    Eigen::MatrixXd sscp; // of the centred transformed values
};

Transformed transform(const Eigen::MatrixXd &y, const Eigen::MatrixXd &contrasts)
{
    const Eigen::MatrixXd z = y * contrasts;
    const Eigen::RowVectorXd mean = z.colwise().mean();
    const Eigen::MatrixXd centred = z.rowwise() - mean;
    Transformed t;
    t.sscp = centred.transpose() * centred;
    t.effectSs = double(y.rows()) * mean.squaredNorm();
    t.errorSs = t.sscp.trace();
    return t;
}

// Mauchly's test as R's car package computes it for the ANOVA tables, with the error's degrees
// of freedom n - 1; log W from the eigenvalues of S, so that a large effect's determinant cannot
// underflow.
void addMauchly(RmAnovaEffect &effect, const Eigen::VectorXd &eigenvalues, double df)
{
    const double p = double(eigenvalues.size());
    const double trace = eigenvalues.sum();
    if (!(trace > 0) || !(eigenvalues.minCoeff() > 0))
        return;
    const double logW = eigenvalues.array().log().sum() - p * std::log(trace / p);
    effect.mauchlyW = std::exp(logW);
    const double rho = 1 - (2 * p * p + p + 2) / (6 * p * df);
    const double w2 =
        (p + 2) * (p - 1) * (p - 2) * (2 * p * p * p + 6 * p * p + 3 * p + 2) / (288 * (df * p * rho) * (df * p * rho));
    const double z = -df * rho * logW;
    const double f = p * (p + 1) / 2 - 1;
    const auto pr1 = chiSquaredUpperP(z, f);
    const auto pr2 = chiSquaredUpperP(z, f + 4);
    if (pr1 && pr2)
        effect.mauchlyP = std::clamp(*pr1 + w2 * (*pr2 - *pr1), 0.0, 1.0);
}

} // namespace

RmAnova repeatedMeasuresAnova(const WithinData &data)
{
    RmAnova anova;
    if (data.factors.isEmpty() || data.factors.size() > 2) {
        anova.error = QStringLiteral("one or two within factors are needed");
        return anova;
    }
    for (const WithinFactor &f : data.factors)
        if (f.levels.size() < 2) {
            anova.error = QStringLiteral("%1 has fewer than two levels").arg(f.name);
            return anova;
        }
    const CompleteCases cases = completeCases(data);
    anova.participants = cases.participants;
    anova.leftOut = cases.leftOut;
    const Eigen::Index n = Eigen::Index(cases.values.size());
    if (n < 2) {
        anova.error = QStringLiteral("fewer than two participants have every condition");
        return anova;
    }
    const Eigen::Index cells = Eigen::Index(data.cellCount());
    Eigen::MatrixXd y(n, cells);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index c = 0; c < cells; ++c)
            y(i, c) = cases.values[size_t(i)][size_t(c)];

    struct Term
    {
        QString name;
        int levels;
        Eigen::MatrixXd contrasts;
    };
    QList<Term> terms;
    const Eigen::Index a = data.factors[0].levels.size();
    if (data.factors.size() == 1) {
        terms.append({data.factors[0].name, int(a), orthonormalContrasts(a)});
    } else {
        const Eigen::Index b = data.factors[1].levels.size();
        terms.append({data.factors[0].name, int(a), kronecker(orthonormalContrasts(a), meanColumn(b))});
        terms.append({data.factors[1].name, int(b), kronecker(meanColumn(a), orthonormalContrasts(b))});
        terms.append({data.factors[0].name + u':' + data.factors[1].name, int((a - 1) * (b - 1) + 1),
                      kronecker(orthonormalContrasts(a), orthonormalContrasts(b))});
    }

    // Generalised eta squared with every factor manipulated: the effect over itself and every
    // error term, the participants' own (the intercept's error) among them.
    double allErrors = transform(y, meanColumn(cells)).errorSs;
    QList<Transformed> transformed;
    for (const Term &term : std::as_const(terms)) {
        transformed << transform(y, term.contrasts);
        allErrors += transformed.last().errorSs;
    }

    // An error this small beside the data's own spread is rounding: every participant shows the
    // same pattern, and an F from it would be noise divided by noise.
    const double totalSs = (y.array() - y.mean()).square().sum();
    const double noError = 1e-12 * totalSs;
    const double errorDf = double(n - 1);
    for (qsizetype k = 0; k < terms.size(); ++k) {
        const Term &term = terms[k];
        const Transformed &t = transformed[k];
        RmAnovaEffect effect;
        effect.effect = term.name;
        effect.levels = term.levels;
        const double q = double(term.contrasts.cols());
        effect.dfNum = q;
        effect.dfDen = q * errorDf;
        effect.sumSquares = t.effectSs;
        effect.errorSumSquares = t.errorSs;
        if (effect.sumSquares + allErrors > 0)
            effect.ges = effect.sumSquares / (effect.sumSquares + allErrors);
        if (t.errorSs > noError && std::isfinite(t.errorSs)) {
            effect.pes = t.effectSs / (t.effectSs + t.errorSs);
            effect.f = (t.effectSs / effect.dfNum) / (t.errorSs / effect.dfDen);
            effect.p = fUpperP(*effect.f, effect.dfNum, effect.dfDen);
            // With fewer participants than the effect's degrees of freedom (or a pattern that
            // leaves a direction without spread) S is singular: R's car, and so afex, then gives
            // neither the corrections nor Mauchly's test, and neither does this.
            const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(t.sscp, Eigen::EigenvaluesOnly);
            const double largest = eigen.eigenvalues().maxCoeff();
            const bool singular = errorDf < q || !(eigen.eigenvalues().minCoeff() > 1e-10 * largest);
            if (!singular) {
                const double trace = t.sscp.trace();
                const double gg = trace * trace / (q * (t.sscp * t.sscp).trace());
                const double hf = ((errorDf + 1) * q * gg - 2) / (q * (errorDf - q * gg));
                effect.epsilonGg = gg;
                if (std::isfinite(hf))
                    effect.epsilonHf = hf;
                effect.pGg = fUpperP(*effect.f, gg * effect.dfNum, gg * effect.dfDen);
                const double hfUsed = std::isfinite(hf) && hf > 0 ? std::min(1.0, hf) : 1.0;
                effect.pHf = fUpperP(*effect.f, hfUsed * effect.dfNum, hfUsed * effect.dfDen);
                if (q > 1)
                    addMauchly(effect, eigen.eigenvalues(), errorDf);
            }
        }
        anova.effects << effect;
    }
    return anova;
}
