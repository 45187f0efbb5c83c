#include "summary.h"

#include "session/csv.h"
#include "studentt.h"

#include <QLocale>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

// A value with a fixed number of decimals, as QLocale::c().toString(value, 'f', n) writes it
// (an exact tie rounds away from zero), "-0.00" written 0.00. Up to 3 decimals and below 10^15
// the value times 10^n is exact in a 64-bit significand, so that rounding it to a whole number
// (ties away from zero, as llroundl does) rounds the value exactly; the rest go to QLocale.
// Gives the characters' count, at most 24, or 0 where QLocale must write it.
int fixedChars(char (&out)[24], double value, int decimals)
{
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    if constexpr (std::numeric_limits<long double>::digits < 64)
        return 0;
    if (decimals < 0 || decimals > 3 || !(std::fabs(value) < 1e15))
        return 0;
    const long long scaled = std::llroundl(std::fabs(static_cast<long double>(value)) * kScale[decimals]);
    char digits[20];
    const int count = int(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    // The last `decimals` digits of `scaled` are the fraction; what is before them, if anything,
    // the whole part.
    const int wholeDigits = count - decimals;
    int n = 0;
    if (value < 0 && scaled != 0)
        out[n++] = '-';
    if (wholeDigits <= 0)
        out[n++] = '0';
    for (int k = 0; k < wholeDigits; ++k)
        out[n++] = digits[k];
    if (decimals > 0) {
        out[n++] = '.';
        for (int k = wholeDigits; k < count; ++k)
            out[n++] = k < 0 ? '0' : digits[k];
    }
    return n;
}

} // namespace

QString fixedDecimals(double value, int decimals)
{
    char text[24];
    if (const int n = fixedChars(text, value, decimals))
        return QString::fromLatin1(text, n);
    QString slow = QLocale::c().toString(value, 'f', decimals);
    if (slow.startsWith(u'-') && slow.count(u'0') + slow.count(u'.') == slow.size() - 1) // "-0.00" reads as 0
        slow.remove(0, 1);
    return slow;
}

namespace {

template <typename T> QString optionalFixed(const std::optional<T> &value, int decimals)
{
    return value ? fixedDecimals(*value, decimals) : QString();
}

// A p value keeps four significant digits however small it is: 0.1217, 0.01307, 3.2e-07.
QString significant(const std::optional<double> &value)
{
    return value ? QLocale::c().toString(*value, 'g', 4) : QString();
}

// Terminal columns a text takes: East Asian wide and full-width characters take two.
int displayWidth(QStringView text)
{
    int width = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        char32_t c = text[k].unicode();
        if (QChar::isHighSurrogate(c) && k + 1 < text.size() && text[k + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++k].unicode());
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

// A terminal takes control characters as commands: a table or a warning shows them as "?",
// which is as wide.
void makePrintable(QString &text, qsizetype from = 0)
{
    for (qsizetype k = from; k < text.size(); ++k)
        if (text[k].category() == QChar::Other_Control)
            text[k] = u'?';
}

QString printable(QString text)
{
    makePrintable(text);
    return text;
}

// Appends text as UTF-8.
void appendUtf8(QByteArray &out, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype before = out.size();
    out.resize(before + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data() + before, text);
    out.truncate(end - out.constData());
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

QString positionText(const SummaryCondition &condition)
{
    return condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left");
}

} // namespace

double visualAngleDegrees(double size, double distance)
{
    return 2.0 * std::atan(size / (2.0 * distance)) * 180.0 / M_PI;
}

bool TrialSelection::admit(const RecordedTrial &t, TrialInclusion include)
{
    if (t.endedBy == EndedBy::Close && !include.closed)
        ++closed;
    else if (!t.firstChangeMs && !include.untouched)
        ++untouched;
    else if (t.practice && !include.practice)
        ++practice;
    else if (!t.adjustedSize)
        ++noIntegerSize;
    else
        return true;
    return false;
}

TrialSelection selectTrials(const QList<RecordedTrial> &trials, TrialInclusion include)
{
    TrialSelection selection;
    for (const RecordedTrial &t : trials)
        if (selection.admit(t, include))
            selection.counted.append(t);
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

qsizetype GroupedTrials::conditionIndex(const SummaryCondition &condition)
{
    // Trials come condition after condition, from a handful of them.
    if (m_lastCondition >= 0 && m_conditions[m_lastCondition] == condition)
        return m_lastCondition;
    auto found = m_conditionIndex.constFind(condition);
    if (found == m_conditionIndex.cend()) {
        found = m_conditionIndex.insert(condition, m_conditions.size());
        m_conditions.append(condition);
    }
    return m_lastCondition = *found;
}

GroupedTrials::Group &GroupedTrials::groupOf(const QString &participant, qsizetype condition, bool *isNew)
{
    if (2 * (m_groups.size() + 1) > m_slots.size()) {
        // Twice as many slots, every group in its place again.
        std::vector<qsizetype> grown(std::max<size_t>(64, 2 * m_slots.size()), 0);
        const size_t mask = grown.size() - 1;
        for (size_t g = 0; g < m_groups.size(); ++g) {
            size_t k = m_groups[g].hash & mask;
            while (grown[k] != 0)
                k = (k + 1) & mask;
            grown[k] = qsizetype(g) + 1;
        }
        m_slots = std::move(grown);
    }
    const size_t hash = qHashMulti(0, participant, condition);
    const size_t mask = m_slots.size() - 1;
    size_t k = hash & mask;
    for (; m_slots[k] != 0; k = (k + 1) & mask) {
        Group &g = m_groups[size_t(m_slots[k] - 1)];
        if (g.hash == hash && g.condition == condition && g.participant == participant) {
            *isNew = false;
            return g;
        }
    }
    m_slots[k] = qsizetype(m_groups.size()) + 1;
    Group &g = m_groups.emplace_back();
    g.participant = participant;
    g.condition = condition;
    g.hash = hash;
    *isNew = true;
    return g;
}

void GroupedTrials::add(const RecordedTrial &trial)
{
    if (!trial.adjustedSize)
        return;
    const std::int32_t size = *trial.adjustedSize;
    bool isNew = false;
    Group &group = groupOf(trial.participant, conditionIndex(conditionOf(trial)), &isNew);
    if (isNew) {
        group.pxPerMm = trial.pxPerMm;
        group.viewingDistanceMm = trial.viewingDistanceMm;
    } else if (group.pxPerMm != trial.pxPerMm || group.viewingDistanceMm != trial.viewingDistanceMm) {
        group.oneCalibration = false;
    }
    auto start = std::find_if(group.starts.begin(), group.starts.end(),
                              [&](const StartSums &s) { return s.startSize >= trial.startSize; });
    if (start == group.starts.end() || start->startSize != trial.startSize)
        start = group.starts.insert(start, StartSums{trial.startSize, 0, 0, 0});
    ++start->n;
    start->sum += size;
    start->squares += __int128(size) * size;
    if (m_keepTrials)
        group.trials.append({trial.trial, trial.startSize, size});
}

namespace {

// The mean and sample SD of n integers from their exact sum and sum of squares: the SD from
// n·Σx² − (Σx)², exact in 128 bits for up to 2^31 values, rounded only in the last steps.
void setMeanAndSd(SummaryLine &line, qint64 n, __int128 sum, __int128 squares)
{
    line.n = n;
    line.mean = double(sum) / double(n);
    if (n < 2)
        return;
    double variance = 0;
    if (n <= (qint64(1) << 31)) {
        variance = double(n * squares - sum * sum) / double(n) / double(n - 1);
    } else {
        const long double mean = static_cast<long double>(sum) / n;
        variance = double(std::max(0.0L, (static_cast<long double>(squares) - mean * static_cast<long double>(sum)) /
                                             static_cast<long double>(n - 1)));
    }
    line.sd = std::sqrt(variance);
}

} // namespace

SummaryLine GroupedTrials::makeLine(const Group &g, std::optional<std::int32_t> startSize, qint64 n, __int128 sum,
                                    __int128 squares) const
{
    SummaryLine line;
    line.participant = g.participant;
    line.condition = m_conditions[g.condition];
    line.startSize = startSize;
    for (const StartSums &s : g.starts)
        line.startSizes << s.startSize;
    line.balanced = line.startSizes.size() >= 2;
    // One calibration for the whole group, or none.
    line.pxPerMm = g.oneCalibration ? g.pxPerMm : std::nullopt;
    line.viewingDistanceMm = line.pxPerMm ? g.viewingDistanceMm : std::nullopt;
    setMeanAndSd(line, n, sum, squares);
    line.pse = line.mean;
    if (!g.trials.isEmpty()) {
        for (const GroupTrial &t : g.trials)
            if (!startSize || t.startSize == *startSize)
                line.trials.append(t);
        std::stable_sort(line.trials.begin(), line.trials.end(),
                         [](const GroupTrial &a, const GroupTrial &b) { return a.trial < b.trial; });
    }
    return line;
}

namespace {

void addErrors(SummaryLine &l)
{
    l.constantError = l.pse - l.condition.testSide;
    if (l.condition.testSide != 0)
        l.magnitudePercent = 100.0 * l.constantError / l.condition.testSide;
    addPhysicalUnits(l, l.pxPerMm, l.viewingDistanceMm);
}

} // namespace

SummaryLine GroupedTrials::allLine(qsizetype index) const
{
    const Group &g = m_groups[std::size_t(index)];
    qint64 n = 0;
    __int128 sum = 0, squares = 0;
    // The mean of the starting sizes' means: approaching from above and from below weigh the
    // same however many trials each had, which cancels the direction-of-approach bias. Each mean
    // is the one its own line shows.
    double sumOfMeans = 0;
    for (const StartSums &s : g.starts) {
        n += s.n;
        sum += s.sum;
        squares += s.squares;
        sumOfMeans += double(s.sum) / double(s.n);
    }
    SummaryLine all = makeLine(g, std::nullopt, n, sum, squares);
    all.pse = sumOfMeans / double(g.starts.size());
    addErrors(all);
    return all;
}

QList<SummaryLine> GroupedTrials::lines(qsizetype index) const
{
    const Group &g = m_groups[std::size_t(index)];
    QList<SummaryLine> group;
    for (const StartSums &s : g.starts) {
        group.append(makeLine(g, s.startSize, s.n, s.sum, s.squares));
        addErrors(group.last());
    }
    group.append(allLine(index));
    return group;
}

QList<SummaryLine> GroupedTrials::lines() const
{
    QList<SummaryLine> all;
    for (qsizetype g = 0; g < groupCount(); ++g)
        all += lines(g);
    return all;
}

QList<SummaryLine> summarise(const QList<RecordedTrial> &trials)
{
    GroupedTrials groups(true);
    for (const RecordedTrial &t : trials)
        groups.add(t);
    return groups.lines();
}

namespace {

// The "all" lines, in order, given one at a time: from lines held, or made group by group.
using AllLines = std::function<void(const std::function<void(const SummaryLine &)> &)>;

AllLines allLinesOf(const QList<SummaryLine> &lines)
{
    return [&lines](const std::function<void(const SummaryLine &)> &take) {
        for (const SummaryLine &l : lines)
            if (!l.startSize)
                take(l);
    };
}

AllLines allLinesOf(const GroupedTrials &groups)
{
    return [&groups](const std::function<void(const SummaryLine &)> &take) {
        for (qsizetype g = 0; g < groups.groupCount(); ++g)
            take(groups.allLine(g));
    };
}

QStringList unbalancedWarnings(const AllLines &allLines)
{
    QStringList warnings;
    allLines([&](const SummaryLine &l) {
        if (!l.balanced)
            warnings << QStringLiteral("warning: %1, %2: trials from one starting size only (%3); its all line is "
                                       "not balanced over the directions of approach (balanced 0)")
                            .arg(participantName(l.participant), describeCondition(l.condition),
                                 startSizesText(l.startSizes));
    });
    return warnings;
}

AcrossSummary summariseAcross(const AllLines &allLines, double level)
{
    // What a condition keeps of each participant's "all" line: a study may hold many.
    struct Entry
    {
        QString participant;
        double pse = 0;
        std::optional<double> pxPerMm, viewingDistanceMm;
        qsizetype unbalanced = -1; // the group's starting sizes in `onlyOneStart`, when it is not balanced
    };
    struct Condition
    {
        SummaryCondition condition;
        std::deque<Entry> entries; // in the order first seen; grows without copying
    };
    QList<Condition> conditions;
    QHash<SummaryCondition, qsizetype> index;
    QList<QList<std::int32_t>> onlyOneStart;
    allLines([&](const SummaryLine &l) {
        auto found = index.constFind(l.condition);
        if (found == index.cend()) {
            found = index.insert(l.condition, conditions.size());
            conditions.append({l.condition, {}});
        }
        Entry entry{l.participant, l.pse, l.pxPerMm, l.viewingDistanceMm, -1};
        if (!l.balanced) {
            entry.unbalanced = onlyOneStart.size();
            onlyOneStart << l.startSizes;
        }
        conditions[*found].entries.push_back(entry);
    });
    // The order first seen follows the shuffled trials; a study reads in the order of its sizes.
    std::stable_sort(conditions.begin(), conditions.end(), [](const Condition &a, const Condition &b) {
        return std::tuple(a.condition.testSide, a.condition.testOnRight, a.condition.inducingSide) <
               std::tuple(b.condition.testSide, b.condition.testOnRight, b.condition.inducingSide);
    });

    AcrossSummary summary;
    for (const Condition &c : std::as_const(conditions)) {
        const SummaryCondition &condition = c.condition;
        AcrossLine line;
        line.condition = condition;
        line.level = level;
        QList<const Entry *> counted;
        for (const Entry &e : c.entries) {
            // A PSE from one direction of approach carries that direction's bias: averaged with
            // the balanced ones it would move the mean by it.
            if (e.unbalanced >= 0) {
                summary.warnings << QStringLiteral("warning: %1 left out of %2: trials from one starting size only "
                                                   "(%3)")
                                        .arg(participantName(e.participant), describeCondition(condition),
                                             startSizesText(onlyOneStart[e.unbalanced]));
                continue;
            }
            counted << &e;
            line.participants.append({e.participant, e.pse});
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
        const Entry &first = *counted.first();
        const bool oneCalibration = std::all_of(counted.begin(), counted.end(), [&](const Entry *e) {
            return e->pxPerMm == first.pxPerMm && e->viewingDistanceMm == first.viewingDistanceMm;
        });
        if (oneCalibration)
            addPhysicalUnits(line, first.pxPerMm, first.viewingDistanceMm);
        summary.lines << line;
    }
    return summary;
}

} // namespace

QStringList unbalancedWarnings(const QList<SummaryLine> &lines)
{
    return unbalancedWarnings(allLinesOf(lines));
}

QStringList unbalancedWarnings(const GroupedTrials &groups)
{
    return unbalancedWarnings(allLinesOf(groups));
}

AcrossSummary summariseAcross(const QList<SummaryLine> &lines, double level)
{
    return summariseAcross(allLinesOf(lines), level);
}

AcrossSummary summariseAcross(const GroupedTrials &groups, double level)
{
    return summariseAcross(allLinesOf(groups), level);
}

QString SummaryTable::cell(qsizetype row, const QString &column) const
{
    const qsizetype k = columns.indexOf(column);
    return k < 0 || row < 0 || row >= rows.size() ? QString() : rows[row].value(k);
}

namespace {

// Which of the columns that can say nothing say something here: the condition's name and the
// test's side where some line has them, the balanced flag where some group is not balanced.
struct ShownColumns
{
    bool condition = false, position = false, balanced = false;
    void see(const SummaryCondition &c)
    {
        condition = condition || !c.name.isEmpty();
        position = position || c.testOnRight;
    }
    void see(const SummaryLine &l)
    {
        see(l.condition);
        balanced = balanced || !l.balanced;
    }
};

// The columns that are present, in order; the participant, the condition and the position hold
// text, the others numbers.
TableRows tableShape(std::initializer_list<std::pair<const char *, bool>> columns)
{
    TableRows table;
    for (const auto &[name, present] : columns) {
        if (!present)
            continue;
        table.columns << QLatin1String(name);
        table.textColumns << (qstrcmp(name, "participant") == 0 || qstrcmp(name, "condition") == 0 ||
                              qstrcmp(name, "test_position") == 0);
    }
    return table;
}

TableRows participantShape(ShownColumns shown)
{
    return tableShape({{"participant", true},
                       {"condition", shown.condition},
                       {"test_side", true},
                       {"inducing_side", true},
                       {"test_position", shown.position},
                       {"start_size", true},
                       {"n", true},
                       {"mean", true},
                       {"sd", true},
                       {"pse", true},
                       {"ce", true},
                       {"magnitude_pct", true},
                       {"pse_mm", true},
                       {"ce_mm", true},
                       {"pse_deg", true},
                       {"ce_deg", true},
                       {"balanced", shown.balanced}});
}

void addNumber(TableRow &row, qint64 value)
{
    char text[24];
    row.addCell(QLatin1StringView(text, std::to_chars(text, text + sizeof text, value).ptr));
}

void addFixed(TableRow &row, const std::optional<double> &value, int decimals)
{
    char text[24];
    if (!value)
        row.addCell(QLatin1StringView());
    else if (const int n = fixedChars(text, *value, decimals))
        row.addCell(QLatin1StringView(text, n));
    else
        row.addCell(fixedDecimals(*value, decimals));
}

void participantCells(const SummaryLine &l, ShownColumns shown, TableRow *row)
{
    row->startAgain();
    row->addCell(l.participant);
    if (shown.condition)
        row->addCell(l.condition.name);
    addNumber(*row, l.condition.testSide);
    addNumber(*row, l.condition.inducingSide);
    if (shown.position)
        row->addCell(positionText(l.condition));
    if (l.startSize)
        addNumber(*row, *l.startSize);
    else
        row->addCell(QLatin1StringView("all"));
    addNumber(*row, l.n);
    addFixed(*row, l.mean, 2);
    addFixed(*row, l.sd, 2);
    addFixed(*row, l.pse, 2);
    addFixed(*row, l.constantError, 2);
    addFixed(*row, l.magnitudePercent, 2);
    addFixed(*row, l.pseMm, 3);
    addFixed(*row, l.constantErrorMm, 3);
    addFixed(*row, l.pseDeg, 3);
    addFixed(*row, l.constantErrorDeg, 3);
    if (shown.balanced)
        row->addCell(QLatin1StringView(l.balanced ? "1" : "0"));
}

// Output gathered into pieces of about this size before it is given on.
constexpr qsizetype kOutputPieceBytes = 64 * 1024;

class PieceWriter
{
public:
    explicit PieceWriter(const std::function<void(const QByteArray &)> &out) : m_out(out) {}
    ~PieceWriter() { flush(); }
    PieceWriter(const PieceWriter &) = delete;
    PieceWriter &operator=(const PieceWriter &) = delete;
    void add(QStringView text)
    {
        appendUtf8(m_piece, text);
        if (m_piece.size() >= kOutputPieceBytes)
            flush();
    }
    void flush()
    {
        if (!m_piece.isEmpty())
            m_out(m_piece);
        m_piece.resize(0);
    }

private:
    const std::function<void(const QByteArray &)> &m_out;
    QByteArray m_piece;
};

} // namespace

TableRows participantRows(const GroupedTrials &groups)
{
    ShownColumns shown;
    for (qsizetype g = 0; g < groups.groupCount(); ++g)
        shown.see(groups.allLine(g));
    TableRows table = participantShape(shown);
    table.forEach = [&groups, shown](const std::function<void(const TableRow &)> &take) {
        TableRow row;
        for (qsizetype g = 0; g < groups.groupCount(); ++g) {
            for (const SummaryLine &l : groups.lines(g)) {
                participantCells(l, shown, &row);
                take(row);
            }
        }
    };
    return table;
}

SummaryTable participantTable(const QList<SummaryLine> &lines)
{
    ShownColumns shown;
    for (const SummaryLine &l : lines)
        shown.see(l);
    const TableRows shape = participantShape(shown);
    SummaryTable table;
    table.columns = shape.columns;
    table.textColumns = shape.textColumns;
    TableRow row;
    for (const SummaryLine &l : lines) {
        participantCells(l, shown, &row);
        QStringList cells;
        for (qsizetype k = 0; k < row.cellCount(); ++k)
            cells << row.cellAt(k).toString();
        table.rows << cells;
    }
    return table;
}

SummaryTable acrossTable(const QList<AcrossLine> &lines)
{
    ShownColumns shown;
    for (const AcrossLine &l : lines)
        shown.see(l.condition);
    const TableRows shape = tableShape({{"condition", shown.condition},
                                        {"test_side", true},
                                        {"inducing_side", true},
                                        {"test_position", shown.position},
                                        {"n", true},
                                        {"pse", true},
                                        {"sd", true},
                                        {"sem", true},
                                        {"level", true},
                                        {"pse_ci_low", true},
                                        {"pse_ci_high", true},
                                        {"ce", true},
                                        {"ce_ci_low", true},
                                        {"ce_ci_high", true},
                                        {"magnitude_pct", true},
                                        {"t", true},
                                        {"df", true},
                                        {"p", true},
                                        {"pse_mm", true},
                                        {"ce_mm", true},
                                        {"pse_deg", true},
                                        {"ce_deg", true}});
    SummaryTable table;
    table.columns = shape.columns;
    table.textColumns = shape.textColumns;
    for (const AcrossLine &l : lines) {
        QStringList row;
        if (shown.condition)
            row << l.condition.name;
        row << QString::number(l.condition.testSide) << QString::number(l.condition.inducingSide);
        if (shown.position)
            row << positionText(l.condition);
        row << QString::number(l.n) << fixedDecimals(l.pse, 2) << optionalFixed(l.sd, 2) << optionalFixed(l.sem, 2)
            << QLocale::c().toString(l.level, 'g', 6) << optionalFixed(l.pseCiLow, 2) << optionalFixed(l.pseCiHigh, 2)
            << fixedDecimals(l.constantError, 2) << optionalFixed(l.constantErrorCiLow, 2)
            << optionalFixed(l.constantErrorCiHigh, 2) << optionalFixed(l.magnitudePercent, 2) << optionalFixed(l.t, 3)
            << (l.df ? QString::number(*l.df) : QString()) << significant(l.p) << optionalFixed(l.pseMm, 3)
            << optionalFixed(l.constantErrorMm, 3) << optionalFixed(l.pseDeg, 3)
            << optionalFixed(l.constantErrorDeg, 3);
        table.rows << row;
    }
    return table;
}

TableRows rowsOf(const SummaryTable &table)
{
    TableRows rows;
    rows.columns = table.columns;
    rows.textColumns = table.textColumns;
    rows.forEach = [&table](const std::function<void(const TableRow &)> &take) {
        TableRow row;
        for (const QStringList &cells : table.rows) {
            row.startAgain();
            for (const QString &cell : cells)
                row.addCell(cell);
            take(row);
        }
    };
    return rows;
}

namespace {

TableRow rowOf(const QStringList &cells)
{
    TableRow row;
    for (const QString &cell : cells)
        row.addCell(cell);
    return row;
}

} // namespace

void writeTable(const TableRows &table, const TableOutput &text, const TableOutput *csv)
{
    // Text cells may hold wide characters (and are shown printable, which keeps their width);
    // the others are ASCII.
    auto widthOf = [&table](const TableRow &row, qsizetype k) {
        return table.textColumns[k] ? displayWidth(row.cellAt(k)) : int(row.cellAt(k).size());
    };
    QString line;
    QList<int> widths(table.columns.size(), 0);
    {
        std::optional<PieceWriter> csvWriter;
        if (csv)
            csvWriter.emplace(*csv);
        auto measure = [&](const TableRow &row) {
            for (qsizetype k = 0; k < row.cellCount(); ++k)
                widths[k] = std::max(widths[k], widthOf(row, k));
            if (!csvWriter)
                return;
            line.resize(0); // keeps its capacity, unlike clear()
            for (qsizetype k = 0; k < row.cellCount(); ++k) {
                if (k > 0)
                    line += u',';
                appendCsvField(line, row.cellAt(k));
            }
            line += QLatin1StringView("\r\n");
            csvWriter->add(line);
        };
        measure(rowOf(table.columns));
        table.forEach(measure);
    }

    PieceWriter writer(text);
    auto print = [&](const TableRow &row) {
        line.resize(0);
        for (qsizetype k = 0; k < row.cellCount(); ++k) {
            const qsizetype pad = widths[k] - widthOf(row, k);
            if (table.textColumns[k]) {
                const qsizetype from = line.size();
                line += row.cellAt(k);
                makePrintable(line, from);
                line.resize(line.size() + pad, u' ');
            } else {
                line.resize(line.size() + pad, u' ');
                line += row.cellAt(k);
            }
            if (k + 1 < row.cellCount())
                line += QLatin1StringView("  ");
        }
        line += u'\n';
        writer.add(line);
    };
    print(rowOf(table.columns));
    table.forEach(print);
}

QString tableText(const SummaryTable &table)
{
    QByteArray text;
    writeTable(rowsOf(table), [&text](const QByteArray &piece) { text += piece; });
    return QString::fromUtf8(text);
}

QByteArray tableCsv(const SummaryTable &table)
{
    QByteArray csv;
    const TableOutput toCsv = [&csv](const QByteArray &piece) { csv += piece; };
    writeTable(
        rowsOf(table), [](const QByteArray &) {}, &toCsv);
    return csv;
}
