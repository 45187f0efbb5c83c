/*
 * Counts and names the cells of a within-participant design and sorts its participants into
 * complete cases and those left out. completeCases demands rows exactly cellCount long, and
 * cellName turns a cell number back into level names. leftOutWarnings then words one warning for
 * each name in leftOut.
 */
#include "withindata.h"

#include "summary.h"

#include <cmath>

qsizetype WithinData::cellCount() const
{
    // Without this test a design with no factors would give the empty product, 1.
    if (factors.isEmpty())
        return 0;
    qsizetype count = 1;
    for (const WithinFactor &f : factors)
        count *= f.levels.size();
    return count;
}

QString WithinData::cellName(qsizetype cell) const
{
    QStringList parts;
    qsizetype rest = cell;
    // The last factor is peeled off first, as its level changes fastest: with 2 and 3 levels, cell
    // 5 gives 5 % 3 = 2, then 5 / 3 = 1 for the first factor.
    for (qsizetype k = factors.size() - 1; k >= 0; --k) {
        const qsizetype levels = factors[k].levels.size();
        if (levels == 0)
            return {};
        parts.prepend(factors[k].name + u' ' + factors[k].levels[rest % levels]);
        rest /= levels;
    }
    return parts.join(QLatin1String(", "));
}

CompleteCases completeCases(const WithinData &data)
{
    CompleteCases cases;
    const qsizetype cells = data.cellCount();
    for (qsizetype p = 0; p < data.participants.size(); ++p) {
        const QList<std::optional<double>> row =
            p < data.values.size() ? data.values[p] : QList<std::optional<double>>();
        // A participant without a row gets an empty one, which would pass as complete in a design
        // of 0 cells but for the second test.
        bool complete = row.size() == cells && cells > 0;
        for (qsizetype c = 0; complete && c < cells; ++c)
            complete = row[c].has_value() && std::isfinite(*row[c]);
        if (!complete) {
            cases.leftOut << data.participants[p];
            continue;
        }
        std::vector<double> values;
        values.reserve(size_t(cells));
        for (const auto &v : row)
            values.push_back(*v);
        cases.participants << data.participants[p];
        cases.values.push_back(std::move(values));
    }
    return cases;
}

QStringList leftOutWarnings(const CompleteCases &cases, const QString &what)
{
    QStringList warnings;
    for (QString participant : cases.leftOut) {
        // Shown on a terminal: a control character in a name must not act on it.
        makePrintable(participant);
        // The two-argument arg fills both places in one pass, so a "%2" inside a name stays as it
        // is.
        warnings << QStringLiteral(
                        "warning: participant '%1' left out of the repeated-measures statistics for %2: not every "
                        "condition has a balanced PSE (complete cases only)")
                        .arg(participant, what);
    }
    return warnings;
}
