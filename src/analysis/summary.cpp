#include "summary.h"

#include "session/csv.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QString fixed(double value, int decimals)
{
    QString text = QLocale::c().toString(value, 'f', decimals);
    if (text.startsWith(u'-') && text.count(u'0') == text.size() - 2) // "-0.00" reads as 0
        text.remove(0, 1);
    return text;
}

template <typename T> QString optionalFixed(const std::optional<T> &value, int decimals)
{
    return value ? fixed(*value, decimals) : QString();
}

// Terminal columns a text takes: East Asian wide and full-width characters take two.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const uint c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

} // namespace

double visualAngleDegrees(double size, double distance)
{
    return 2.0 * std::atan(size / (2.0 * distance)) * 180.0 / M_PI;
}

QList<SummaryLine> summarise(const QList<RecordedTrial> &rows)
{
    // Conditions in the order first seen.
    struct Condition
    {
        QString participant;
        std::int32_t testSide, inducingSide;
        QList<RecordedTrial> trials;
    };
    QList<Condition> conditions;
    for (const RecordedTrial &row : rows) {
        if (!row.adjustedSize)
            continue;
        auto it = std::find_if(conditions.begin(), conditions.end(), [&](const Condition &c) {
            return c.participant == row.participant && c.testSide == row.testSide && c.inducingSide == row.inducingSide;
        });
        if (it == conditions.end()) {
            conditions.append({row.participant, row.testSide, row.inducingSide, {}});
            it = conditions.end() - 1;
        }
        it->trials.append(row);
    }

    QList<SummaryLine> lines;
    for (Condition &c : conditions) {
        std::stable_sort(c.trials.begin(), c.trials.end(),
                         [](const RecordedTrial &a, const RecordedTrial &b) { return a.trial < b.trial; });
        // One calibration for the whole condition, or none.
        bool oneCalibration = true;
        const RecordedTrial &first = c.trials.first();
        for (const RecordedTrial &t : c.trials)
            oneCalibration = oneCalibration && t.pxPerMm.value_or(0) == first.pxPerMm.value_or(0) &&
                             t.viewingDistanceMm.value_or(0) == first.viewingDistanceMm.value_or(0);
        // 0 stands for "not given": both are positive when given.
        const double pxPerMm = oneCalibration ? first.pxPerMm.value_or(0) : 0;
        const double distance = oneCalibration ? first.viewingDistanceMm.value_or(0) : 0;

        auto makeLine = [&](std::optional<std::int32_t> startSize, const QList<RecordedTrial> &trials) {
            SummaryLine line;
            line.participant = c.participant;
            line.testSide = c.testSide;
            line.inducingSide = c.inducingSide;
            line.startSize = startSize;
            line.trials = trials;
            line.n = int(trials.size());
            double sum = 0;
            for (const RecordedTrial &t : trials)
                sum += *t.adjustedSize;
            line.mean = sum / line.n;
            if (line.n > 1) {
                double squares = 0;
                for (const RecordedTrial &t : trials)
                    squares += (*t.adjustedSize - line.mean) * (*t.adjustedSize - line.mean);
                line.sd = std::sqrt(squares / (line.n - 1));
            }
            line.pse = line.mean;
            return line;
        };

        std::map<std::int32_t, QList<RecordedTrial>> byStart;
        for (const RecordedTrial &t : c.trials)
            byStart[t.startSize].append(t);
        QList<SummaryLine> group;
        for (const auto &[start, trials] : byStart)
            group.append(makeLine(start, trials));
        SummaryLine all = makeLine(std::nullopt, c.trials);
        // The mean of the starting sizes' means: approaching from above and from below weigh
        // the same however many trials each had, which cancels the direction-of-approach bias.
        double sumOfMeans = 0;
        for (const SummaryLine &l : group)
            sumOfMeans += l.mean;
        all.pse = sumOfMeans / double(group.size());
        group.append(all);

        for (SummaryLine &l : group) {
            l.constantError = l.pse - l.testSide;
            if (l.testSide != 0)
                l.magnitudePercent = 100.0 * l.constantError / l.testSide;
            if (pxPerMm > 0) {
                const double pseMm = l.pse / pxPerMm;
                const double constantErrorMm = l.constantError / pxPerMm;
                l.pseMm = pseMm;
                l.constantErrorMm = constantErrorMm;
                if (distance > 0) {
                    l.pseDeg = visualAngleDegrees(pseMm, distance);
                    l.constantErrorDeg = visualAngleDegrees(constantErrorMm, distance);
                }
            }
        }
        lines += group;
    }
    return lines;
}

QStringList summaryColumns()
{
    return {"participant", "test_side", "inducing_side", "start_size", "n",     "mean",    "sd",
            "pse",         "ce",        "magnitude_pct", "pse_mm",     "ce_mm", "pse_deg", "ce_deg"};
}

QStringList summaryCells(const SummaryLine &l)
{
    return {l.participant,
            QString::number(l.testSide),
            QString::number(l.inducingSide),
            l.startSize ? QString::number(*l.startSize) : QStringLiteral("all"),
            QString::number(l.n),
            fixed(l.mean, 2),
            optionalFixed(l.sd, 2),
            fixed(l.pse, 2),
            fixed(l.constantError, 2),
            optionalFixed(l.magnitudePercent, 2),
            optionalFixed(l.pseMm, 3),
            optionalFixed(l.constantErrorMm, 3),
            optionalFixed(l.pseDeg, 3),
            optionalFixed(l.constantErrorDeg, 3)};
}

QString summaryTable(const QList<SummaryLine> &lines)
{
    QList<QStringList> cells{summaryColumns()};
    for (const SummaryLine &l : lines) {
        QStringList row = summaryCells(l);
        // A terminal takes control characters as commands: the table shows them as "?".
        for (QChar &c : row[0])
            if (c.category() == QChar::Other_Control)
                c = u'?';
        cells.append(row);
    }
    QList<int> widths(summaryColumns().size(), 0);
    for (const QStringList &row : cells)
        for (int k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], displayWidth(row[k]));
    QString out;
    for (const QStringList &row : cells) {
        QString line;
        for (int k = 0; k < row.size(); ++k) {
            const QString pad(widths[k] - displayWidth(row[k]), u' ');
            // Text to the left, numbers to the right.
            line += k == 0 ? row[k] + pad : pad + row[k];
            if (k + 1 < row.size())
                line += QStringLiteral("  ");
        }
        out += line + u'\n';
    }
    return out;
}

QByteArray summaryCsv(const QList<SummaryLine> &lines)
{
    QByteArray out = csvRecord(summaryColumns());
    for (const SummaryLine &l : lines)
        out += csvRecord(summaryCells(l));
    return out;
}
