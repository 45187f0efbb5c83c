// The two data sets the repeated-measures statistics are checked on, as participants × cells
// tables of PSEs, and the 4-significant-digit agreement that holds them to R's numbers
// (tests/reference/anova.R, its output in tests/reference/anova.Rout).
#pragma once

#include "analysis/withindata.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cmath>
#include <optional>

// The worked study (docs/study): four participants, test side 30, inducing sides 30 to 150.
// Each balanced PSE is the mean of two starting sizes' means of whole pixels, a multiple of 1/12,
// as the R script computes it from the results files.
Q_DECLARE_METATYPE(WithinData)

inline WithinData studyData()
{
    WithinData data;
    data.factors = {{QStringLiteral("inducing_side"),
                     {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("120"),
                      QStringLiteral("150")}}};
    data.participants = {QStringLiteral("P01"), QStringLiteral("P02"), QStringLiteral("P03"), QStringLiteral("P04")};
    const int twelfths[4][5] = {
        {364, 384, 396, 396, 393}, {368, 378, 404, 404, 403}, {374, 393, 410, 421, 413}, {359, 389, 401, 399, 401}};
    for (const auto &row : twelfths) {
        QList<std::optional<double>> values;
        for (int v : row)
            values << v / 12.0;
        data.values << values;
    }
    return data;
}

// Seven participants, inducing side 30/60/90 by test position left/right (the position changing
// fastest: 30 left, 30 right, 60 left, ...); P5 has no PSE at 60 right.
inline WithinData twowayData()
{
    WithinData data;
    data.factors = {
        {QStringLiteral("inducing_side"), {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90")}},
        {QStringLiteral("test_position"), {QStringLiteral("left"), QStringLiteral("right")}}};
    const double values[7][6] = {{30.5, 30.9, 31.8, 32.6, 33.1, 33.0}, {29.8, 30.7, 32.4, 33.9, 34.2, 35.6},
                                 {30.1, 30.0, 31.0, 31.7, 32.9, 32.2}, {31.2, 31.9, 33.5, 33.1, 33.4, 35.0},
                                 {30.3, 30.8, 32.0, NAN, 33.7, 34.1},  {29.6, 30.4, 30.9, 32.8, 31.5, 33.9},
                                 {30.8, 31.5, 32.7, 32.3, 34.8, 34.4}};
    for (int p = 0; p < 7; ++p) {
        data.participants << QStringLiteral("P%1").arg(p + 1);
        QList<std::optional<double>> row;
        for (double v : values[p])
            row << (std::isnan(v) ? std::nullopt : std::optional<double>(v));
        data.values << row;
    }
    return data;
}

inline WithinData fixtureData(const QString &name)
{
    return name == QLatin1String("study") ? studyData() : twowayData();
}

// Agreement to 4 significant digits: within half a unit of the fourth digit of the expected value.
inline bool agreesTo4(double actual, double expected)
{
    return std::isfinite(actual) && std::abs(actual - expected) <= 5e-4 * std::abs(expected);
}

// NaN as expected means: no value.
inline bool agreesTo4(const std::optional<double> &actual, double expected)
{
    if (std::isnan(expected))
        return !actual.has_value();
    return actual && agreesTo4(*actual, expected);
}

inline QString shown(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'g', 10) : QStringLiteral("none");
}
