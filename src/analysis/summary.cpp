#include "summary.h"

#include "session/csv.h"
#include "studentt.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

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

// A p value keeps four significant digits however small it is: 0.1217, 0.01307, 3.2e-07.
QString significant(const std::optional<double> &value)
{
    return value ? QLocale::c().toString(*value, 'g', 4) : QString();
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

// A terminal takes control characters as commands: a table or a warning shows them as "?".
QString printable(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return text;
}

QString participantName(const QString &participant)
{
    return QStringLiteral("participant '%1'").arg(printable(participant));
}

QString startSizesText(const QList<std::int32_t> &sizes)
{
    QStringList texts;
    for (const std::int32_t size : sizes)
        texts << QString::number(size);
    return texts.join(QStringLiteral(", "));
}

// The PSE and CE in millimetres and degrees, where the calibration gives them.
template <typename Line>
void addPhysicalUnits(Line &line, std::optional<double> pxPerMm, std::optional<double> distanceMm)
{
    if (!pxPerMm)
        return;
    line.pseMm = line.pse / *pxPerMm;
    line.constantErrorMm = line.constantError / *pxPerMm;
    if (distanceMm) {
        line.pseDeg = visualAngleDegrees(*line.pseMm, *distanceMm);
        line.constantErrorDeg = visualAngleDegrees(*line.constantErrorMm, *distanceMm);
    }
}

// A table built with every column, then the columns that say nothing dropped: those whose every
// cell is the value a file without a design, every group balanced, would give.
SummaryTable withoutUninformative(SummaryTable table, const QList<std::pair<QString, QString>> &defaults)
{
    for (const auto &entry : defaults) {
        // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
        const QString &value = entry.second;
        const qsizetype k = table.columns.indexOf(entry.first);
        if (k < 0)
            continue;
        const bool informative =
            std::any_of(table.rows.begin(), table.rows.end(), [&](const QStringList &row) { return row[k] != value; });
        if (informative)
            continue;
        table.columns.removeAt(k);
        table.textColumns.removeAt(k);
        for (QStringList &row : table.rows)
            row.removeAt(k);
    }
    return table;
}

QString positionText(const SummaryCondition &condition)
{
    return condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left");
}

} // namespace

double visualAngleDegrees(double size, double distance)
{
    return 2.0 * std::atan(size / (2.0 * distance)) * 180.0 / M_PI;
}

TrialSelection selectTrials(const QList<RecordedTrial> &trials, TrialInclusion include)
{
    TrialSelection selection;
    for (const RecordedTrial &t : trials) {
        if (t.endedBy == EndedBy::Close && !include.closed)
            ++selection.closed;
        else if (!t.firstChangeMs && !include.untouched)
            ++selection.untouched;
        else if (t.practice && !include.practice)
            ++selection.practice;
        else if (!t.adjustedSize)
            ++selection.noIntegerSize;
        else
            selection.counted.append(t);
    }
    return selection;
}

QString leftOutText(const TrialSelection &s)
{
    if (s.leftOut() == 0)
        return {};
    return QStringLiteral("left out %1 %2: %3 closed, %4 untouched, %5 practice, %6 no integer size")
        .arg(QString::number(s.leftOut()), s.leftOut() == 1 ? QStringLiteral("trial") : QStringLiteral("trials"),
             QString::number(s.closed), QString::number(s.untouched), QString::number(s.practice),
             QString::number(s.noIntegerSize));
}

SummaryCondition conditionOf(const RecordedTrial &trial)
{
    return {trial.condition, trial.testSide, trial.inducingSide, trial.testOnRight};
}

QString describeCondition(const SummaryCondition &c)
{
    QString sizes = QStringLiteral("test %1 px, inducing %2 px").arg(c.testSide).arg(c.inducingSide);
    if (c.testOnRight)
        sizes += QStringLiteral(", test on the right");
    return c.name.isEmpty() ? sizes : QStringLiteral("%1 (%2)").arg(printable(c.name), sizes);
}

QList<SummaryLine> summarise(const QList<RecordedTrial> &trials)
{
    // Groups in the order first seen.
    struct Group
    {
        QString participant;
        SummaryCondition condition;
        QList<RecordedTrial> trials;
    };
    QList<Group> groups;
    for (const RecordedTrial &trial : trials) {
        if (!trial.adjustedSize)
            continue;
        const SummaryCondition condition = conditionOf(trial);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group &g) {
            return g.participant == trial.participant && g.condition == condition;
        });
        if (it == groups.end()) {
            groups.append({trial.participant, condition, {}});
            it = groups.end() - 1;
        }
        it->trials.append(trial);
    }

    QList<SummaryLine> lines;
    for (Group &g : groups) {
        std::stable_sort(g.trials.begin(), g.trials.end(),
                         [](const RecordedTrial &a, const RecordedTrial &b) { return a.trial < b.trial; });
        // One calibration for the whole group, or none.
        const RecordedTrial &first = g.trials.first();
        const bool oneCalibration = std::all_of(g.trials.begin(), g.trials.end(), [&](const RecordedTrial &t) {
            return t.pxPerMm == first.pxPerMm && t.viewingDistanceMm == first.viewingDistanceMm;
        });
        const std::optional<double> pxPerMm = oneCalibration ? first.pxPerMm : std::nullopt;
        const std::optional<double> distance = oneCalibration ? first.viewingDistanceMm : std::nullopt;

        std::map<std::int32_t, QList<RecordedTrial>> byStart;
        for (const RecordedTrial &t : g.trials)
            byStart[t.startSize].append(t);
        QList<std::int32_t> startSizes;
        for (const auto &entry : byStart)
            startSizes << entry.first;

        auto makeLine = [&](std::optional<std::int32_t> startSize, const QList<RecordedTrial> &groupTrials) {
            SummaryLine line;
            line.participant = g.participant;
            line.condition = g.condition;
            line.startSize = startSize;
            line.trials = groupTrials;
            line.startSizes = startSizes;
            line.balanced = startSizes.size() >= 2;
            line.pxPerMm = pxPerMm;
            line.viewingDistanceMm = pxPerMm ? distance : std::nullopt;
            line.n = int(groupTrials.size());
            double sum = 0;
            for (const RecordedTrial &t : groupTrials)
                sum += *t.adjustedSize;
            line.mean = sum / line.n;
            if (line.n > 1) {
                double squares = 0;
                for (const RecordedTrial &t : groupTrials)
                    squares += (*t.adjustedSize - line.mean) * (*t.adjustedSize - line.mean);
                line.sd = std::sqrt(squares / (line.n - 1));
            }
            line.pse = line.mean;
            return line;
        };

        QList<SummaryLine> group;
        for (const auto &[start, startTrials] : byStart)
            group.append(makeLine(start, startTrials));
        SummaryLine all = makeLine(std::nullopt, g.trials);
        // The mean of the starting sizes' means: approaching from above and from below weigh
        // the same however many trials each had, which cancels the direction-of-approach bias.
        double sumOfMeans = 0;
        for (const SummaryLine &l : group)
            sumOfMeans += l.mean;
        all.pse = sumOfMeans / double(group.size());
        group.append(all);

        for (SummaryLine &l : group) {
            l.constantError = l.pse - l.condition.testSide;
            if (l.condition.testSide != 0)
                l.magnitudePercent = 100.0 * l.constantError / l.condition.testSide;
            addPhysicalUnits(l, l.pxPerMm, l.viewingDistanceMm);
        }
        lines += group;
    }
    return lines;
}

QStringList unbalancedWarnings(const QList<SummaryLine> &lines)
{
    QStringList warnings;
    for (const SummaryLine &l : lines)
        if (!l.startSize && !l.balanced)
            warnings << QStringLiteral("warning: %1, %2: trials from one starting size only (%3); its all line is "
                                       "not balanced over the directions of approach (balanced 0)")
                            .arg(participantName(l.participant), describeCondition(l.condition),
                                 startSizesText(l.startSizes));
    return warnings;
}

AcrossSummary summariseAcross(const QList<SummaryLine> &lines, double level)
{
    AcrossSummary summary;
    QList<SummaryCondition> conditions;
    for (const SummaryLine &l : lines)
        if (!l.startSize && !conditions.contains(l.condition))
            conditions << l.condition;
    // The order first seen follows the shuffled trials; a study reads in the order of its sizes.
    std::stable_sort(conditions.begin(), conditions.end(), [](const SummaryCondition &a, const SummaryCondition &b) {
        return std::tuple(a.testSide, a.testOnRight, a.inducingSide) <
               std::tuple(b.testSide, b.testOnRight, b.inducingSide);
    });

    for (const SummaryCondition &condition : conditions) {
        AcrossLine line;
        line.condition = condition;
        line.level = level;
        QList<const SummaryLine *> counted;
        for (const SummaryLine &l : lines) {
            if (l.startSize || !(l.condition == condition))
                continue;
            // A PSE from one direction of approach carries that direction's bias: averaged with
            // the balanced ones it would move the mean by it.
            if (!l.balanced) {
                summary.warnings << QStringLiteral("warning: %1 left out of %2: trials from one starting size only "
                                                   "(%3)")
                                        .arg(participantName(l.participant), describeCondition(condition),
                                             startSizesText(l.startSizes));
                continue;
            }
            counted << &l;
            line.participants.append({l.participant, l.pse});
        }
        if (counted.isEmpty()) {
            summary.warnings << QStringLiteral("warning: %1: no participant has trials from two starting sizes; "
                                               "no line")
                                    .arg(describeCondition(condition));
            continue;
        }

        line.n = int(counted.size());
        double sum = 0;
        for (const ParticipantPse &p : line.participants)
            sum += p.pse;
        line.pse = sum / line.n;
        line.constantError = line.pse - condition.testSide;
        if (condition.testSide != 0)
            line.magnitudePercent = 100.0 * line.constantError / condition.testSide;
        if (line.n >= 2) {
            double squares = 0;
            for (const ParticipantPse &p : line.participants)
                squares += (p.pse - line.pse) * (p.pse - line.pse);
            line.sd = std::sqrt(squares / (line.n - 1));
            line.sem = *line.sd / std::sqrt(double(line.n));
            const int df = line.n - 1;
            if (const auto quantile = studentTQuantile(0.5 + level / 2, df)) {
                const double half = *quantile * *line.sem;
                line.pseCiLow = line.pse - half;
                line.pseCiHigh = line.pse + half;
                line.constantErrorCiLow = line.constantError - half;
                line.constantErrorCiHigh = line.constantError + half;
            }
            if (*line.sem > 0) {
                line.t = line.constantError / *line.sem;
                line.df = df;
                line.p = studentTTwoSidedP(*line.t, df);
            }
        }

        // Millimetres only when one calibration holds for everyone: participants measured at
        // different screens or distances saw different physical sizes for the same pixels.
        const SummaryLine &first = *counted.first();
        const bool oneCalibration = std::all_of(counted.begin(), counted.end(), [&](const SummaryLine *l) {
            return l->pxPerMm == first.pxPerMm && l->viewingDistanceMm == first.viewingDistanceMm;
        });
        if (oneCalibration)
            addPhysicalUnits(line, first.pxPerMm, first.viewingDistanceMm);
        summary.lines << line;
    }
    return summary;
}

QString SummaryTable::cell(qsizetype row, const QString &column) const
{
    const qsizetype k = columns.indexOf(column);
    return k < 0 || row < 0 || row >= rows.size() ? QString() : rows[row].value(k);
}

SummaryTable participantTable(const QList<SummaryLine> &lines)
{
    SummaryTable table;
    table.columns = {
        "participant", "condition", "test_side", "inducing_side", "test_position", "start_size", "n",       "mean",
        "sd",          "pse",       "ce",        "magnitude_pct", "pse_mm",        "ce_mm",      "pse_deg", "ce_deg",
        "balanced"};
    for (const QString &column : table.columns)
        table.textColumns << (column == u"participant" || column == u"condition" || column == u"test_position");
    for (const SummaryLine &l : lines)
        table.rows << QStringList{l.participant,
                                  l.condition.name,
                                  QString::number(l.condition.testSide),
                                  QString::number(l.condition.inducingSide),
                                  positionText(l.condition),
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
                                  optionalFixed(l.constantErrorDeg, 3),
                                  l.balanced ? QStringLiteral("1") : QStringLiteral("0")};
    return withoutUninformative(table, {{"condition", ""}, {"test_position", "left"}, {"balanced", "1"}});
}

SummaryTable acrossTable(const QList<AcrossLine> &lines)
{
    SummaryTable table;
    table.columns = {"condition",
                     "test_side",
                     "inducing_side",
                     "test_position",
                     "n",
                     "pse",
                     "sd",
                     "sem",
                     "level",
                     "pse_ci_low",
                     "pse_ci_high",
                     "ce",
                     "ce_ci_low",
                     "ce_ci_high",
                     "magnitude_pct",
                     "t",
                     "df",
                     "p",
                     "pse_mm",
                     "ce_mm",
                     "pse_deg",
                     "ce_deg"};
    for (const QString &column : table.columns)
        table.textColumns << (column == u"condition" || column == u"test_position");
    for (const AcrossLine &l : lines)
        table.rows << QStringList{l.condition.name,
                                  QString::number(l.condition.testSide),
                                  QString::number(l.condition.inducingSide),
                                  positionText(l.condition),
                                  QString::number(l.n),
                                  fixed(l.pse, 2),
                                  optionalFixed(l.sd, 2),
                                  optionalFixed(l.sem, 2),
                                  QLocale::c().toString(l.level, 'g', 6),
                                  optionalFixed(l.pseCiLow, 2),
                                  optionalFixed(l.pseCiHigh, 2),
                                  fixed(l.constantError, 2),
                                  optionalFixed(l.constantErrorCiLow, 2),
                                  optionalFixed(l.constantErrorCiHigh, 2),
                                  optionalFixed(l.magnitudePercent, 2),
                                  optionalFixed(l.t, 3),
                                  l.df ? QString::number(*l.df) : QString(),
                                  significant(l.p),
                                  optionalFixed(l.pseMm, 3),
                                  optionalFixed(l.constantErrorMm, 3),
                                  optionalFixed(l.pseDeg, 3),
                                  optionalFixed(l.constantErrorDeg, 3)};
    return withoutUninformative(table, {{"condition", ""}, {"test_position", "left"}});
}

QString tableText(const SummaryTable &table)
{
    QList<QStringList> cells{table.columns};
    for (const QStringList &row : table.rows) {
        QStringList shown = row;
        for (qsizetype k = 0; k < shown.size(); ++k)
            if (table.textColumns[k])
                shown[k] = printable(shown[k]);
        cells.append(shown);
    }
    QList<int> widths(table.columns.size(), 0);
    for (const QStringList &row : cells)
        for (qsizetype k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], displayWidth(row[k]));
    QString out;
    for (const QStringList &row : cells) {
        QString line;
        for (qsizetype k = 0; k < row.size(); ++k) {
            const QString pad(widths[k] - displayWidth(row[k]), u' ');
            line += table.textColumns[k] ? row[k] + pad : pad + row[k];
            if (k + 1 < row.size())
                line += QStringLiteral("  ");
        }
        out += line + u'\n';
    }
    return out;
}

QByteArray tableCsv(const SummaryTable &table)
{
    QByteArray out = csvRecord(table.columns);
    for (const QStringList &row : table.rows)
        out += csvRecord(row);
    return out;
}
