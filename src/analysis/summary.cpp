/*
 * Reduces recorded trials to summary lines per participant and condition, and those to one line
 * per condition across participants. Adjusted sizes are gathered in GroupedTrials as exact integer
 * sums per starting size, so groups filled separately merge without rounding. Each group gives a
 * line per starting size and an "all" line whose PSE weighs the starting sizes equally. Warnings
 * and the summary across participants read the "all" lines through an AllLines function, which
 * hides whether they come from a list or are made from groups. Adding and merging must be finished
 * before lines are made, because a line copies the sums of that moment.
 */
#include "summary.h"

#include "common/orderedwork.h"
#include "common/visibletext.h"
#include "studentt.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <tuple>

// Text before index `from` is kept as it stands, so a caller can append raw text to a finished
// line and convert just the addition.
void makePrintable(QString &text, qsizetype from)
{
    text = text.left(from) + visibleText(QStringView(text).mid(from));
}

namespace {

QString printable(const QString &text)
{
    return visibleText(text);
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
    // A viewing distance alone gives nothing: the degrees are worked out from the millimetres, so
    // without pxPerMm none of the four fields is set.
    if (!pxPerMm)
        return;
    line.pseMm = line.pse / *pxPerMm;
    line.constantErrorMm = line.constantError / *pxPerMm;
    if (distanceMm) {
        line.pseDeg = visualAngleDegrees(*line.pseMm, *distanceMm);
        line.constantErrorDeg = visualAngleDegrees(*line.constantErrorMm, *distanceMm);
    }
}

} // namespace

QString listCell(const QStringList &values)
{
    // Nearly always one value: the text itself, without making another.
    return values.size() == 1 ? values.first() : values.join(u';');
}

// Inserts at the place found by binary search, which works only if the list is already in this
// same order; lists are therefore to be filled through this function alone.
void addSorted(QStringList &values, const QString &value)
{
    // Sessions are numbers; compared as numbers, 10 comes after 9.
    auto before = [](const QString &a, const QString &b) {
        bool aNumber = false, bNumber = false;
        const qlonglong x = a.toLongLong(&aNumber), y = b.toLongLong(&bNumber);
        // Both sides must parse as whole numbers for this comparison. With the rule for mixed
        // pairs below, the values "10", "" and "9" end up as "", "9", "10".
        if (aNumber && bNumber)
            return x < y;
        if (aNumber != bNumber)
            return bNumber; // a text that is not a number (the empty one) first
        return a < b;
    };
    const auto at = std::lower_bound(values.begin(), values.end(), value, before);
    if (at == values.end() || *at != value)
        values.insert(at, value);
}

// A trial without a recorded display counts as "window", so such trials and those that say
// "window" do not look like two displays pooled.
QString displayOf(const RecordedTrial &trial)
{
    return trial.display.isEmpty() ? QStringLiteral("window") : trial.display;
}

// Size and distance must be in the same unit, with the size centred on the line of sight: 10 mm at
// 570 mm gives about 1.005 degrees. A negative size, as from a negative constant error, gives a
// negative angle.
double visualAngleDegrees(double size, double distance)
{
    return 2.0 * std::atan(size / (2.0 * distance)) * 180.0 / M_PI;
}

// Counts a trial that is left out under one reason, the first that applies, so the order of the
// tests decides the figures: a closed trial that was also untouched is counted as closed. An
// admitted adjustment raises no counter.
TrialSelection::Admission TrialSelection::classify(const RecordedTrial &t, TrialInclusion include)
{
    if (t.endedBy == EndedBy::Close && !include.closed) {
        ++closed;
    } else if (isForcedChoice(t.method)) {
        // No adjustment to leave untouched: the answer is the measurement.
        if (t.practice && !include.practice)
            ++practice;
        else if (!t.comparisonSize || !t.comparisonLarger)
            ++noIntegerSize;
        else {
            // Admitted forced choices are counted as well, because selection by adjustment alone
            // reports them in leftOutText().
            ++forcedChoice;
            return Admission::ForcedChoice;
        }
        return Admission::LeftOut;
    } else if (!t.firstChangeMs && !include.untouched)
        ++untouched;
    else if (t.practice && !include.practice)
        ++practice;
    else if (!t.adjustedSize)
        ++noIntegerSize;
    else
        return Admission::Adjustment;
    return Admission::LeftOut;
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
    QString text =
        QStringLiteral("left out %1 %2: %3 closed, %4 untouched, %5 practice, %6 no integer size")
            .arg(QString::number(s.leftOut()), s.leftOut() == 1 ? QStringLiteral("trial") : QStringLiteral("trials"),
                 QString::number(s.closed), QString::number(s.untouched), QString::number(s.practice),
                 QString::number(s.noIntegerSize));
    // Only where there are some, so that the line of an adjustment study reads as it always has.
    if (s.forcedChoice > 0)
        text += QStringLiteral(", %1 forced choice").arg(s.forcedChoice);
    return text;
}

SummaryCondition conditionOf(const RecordedTrial &trial)
{
    return {trial.condition, trial.testSide, trial.inducingSide, trial.testOnRight, trial.method};
}

// The result goes into warnings, so the name passes through printable(). The method is named just
// for forced choice, which leaves the text of an adjustment condition at its sizes.
QString describeCondition(const SummaryCondition &c)
{
    QString sizes = QStringLiteral("test %1 px, inducing %2 px").arg(c.testSide).arg(c.inducingSide);
    if (c.testOnRight)
        sizes += QStringLiteral(", test on the right");
    if (isForcedChoice(c.method))
        sizes += QStringLiteral(", ") + methodName(c.method);
    // Name and sizes go in with a single arg() call, so a condition name that contains "%2" is not
    // taken for a placeholder.
    return c.name.isEmpty() ? sizes : QStringLiteral("%1 (%2)").arg(printable(c.name), sizes);
}

// Gives the condition's index, adding the condition when it is new. The list, the index and the
// stored hashes grow together, and conditions are only appended, so an index held by a group stays
// valid.
qsizetype GroupedTrials::conditionIndex(const SummaryCondition &condition)
{
    // Trials come condition after condition, from a handful of them.
    if (m_lastCondition >= 0 && m_conditions[m_lastCondition] == condition)
        return m_lastCondition;
    auto found = m_conditionIndex.constFind(condition);
    if (found == m_conditionIndex.cend()) {
        found = m_conditionIndex.insert(condition, m_conditions.size());
        m_conditions.append(condition);
        m_conditionHashes.push_back(qHash(condition));
    }
    return m_lastCondition = *found;
}

// Takes the condition's hash as stored by conditionIndex() instead of hashing its fields again, so
// the condition must have been registered there first.
size_t GroupedTrials::groupHash(const QString &participant, qsizetype condition) const
{
    return qHashMulti(0, participant, m_conditionHashes[std::size_t(condition)]);
}

// Looks a group up in an open-addressed table with linear probing. Gives the slot that holds the
// group, or the free slot where it belongs. The table must not be empty and its size must be a
// power of two for the mask to work: with 64 slots, hash 130 starts at slot 130 & 63 = 2. The
// search ends because place() keeps free slots in the table.
size_t GroupedTrials::slotOf(const QString &participant, qsizetype condition, size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    size_t k = hash & mask;
    for (; m_slots[k].group != 0; k = (k + 1) & mask) {
        if (m_slots[k].hash != hash)
            continue;
        // A slot stores the group's index plus 1, which leaves 0 to mean free. Equal hashes do not
        // prove equal groups, so condition and participant are compared too, the cheap integer
        // first.
        const Group &g = *m_groups[size_t(m_slots[k].group - 1)];
        if (g.condition == condition && g.participant == participant)
            break;
    }
    return k;
}

// Takes ownership of a new group and enters it in the table. The slot must be the free one
// slotOf() just gave for it; growing the table at the end makes slot numbers found earlier
// useless.
void GroupedTrials::place(std::unique_ptr<Group> group, size_t slot)
{
    // A participant's groups nearly always follow one another.
    if (!m_groups.empty() && m_groups.back()->participant == group->participant) {
        group->participantRank = m_groups.back()->participantRank;
    } else {
        // A participant's rank is the order of first appearance, counted from 0. The number of
        // ranks given so far is the next rank.
        auto found = m_participantRanks.constFind(group->participant);
        if (found == m_participantRanks.cend())
            found = m_participantRanks.insert(group->participant, m_participantRanks.size());
        group->participantRank = *found;
    }
    m_slots[slot] = {group->hash, qsizetype(m_groups.size()) + 1};
    m_groups.push_back(std::move(group));
    // Grows before half the slots are taken: with 64 slots the 32nd group gives 2 * 33 = 66 > 64
    // and the table goes to 128. Doubling from 64 keeps the size a power of two, as the masks
    // need.
    if (2 * (m_groups.size() + 1) > m_slots.size()) {
        // Twice as many slots, every group in its place again.
        std::vector<Slot> grown(std::max<size_t>(64, 2 * m_slots.size()));
        const size_t mask = grown.size() - 1;
        for (const Slot &s : m_slots) {
            if (s.group == 0)
                continue;
            // The mask is wider now, so each group needs a new search for its place. Groups in the
            // table are all different, so a free slot is enough and nothing has to be compared.
            size_t k = s.hash & mask;
            while (grown[k].group != 0)
                k = (k + 1) & mask;
            grown[k] = s;
        }
        m_slots = std::move(grown);
    }
}

// Finds the group or makes an empty one, and tells through isNew which it was, so that add() can
// set the calibration from the first trial.
GroupedTrials::Group &GroupedTrials::groupOf(const QString &participant, qsizetype condition, bool *isNew)
{
    if (m_slots.empty())
        m_slots.resize(64);
    const size_t hash = groupHash(participant, condition);
    const size_t slot = slotOf(participant, condition, hash);
    *isNew = m_slots[slot].group == 0;
    if (!*isNew)
        return *m_groups[size_t(m_slots[slot].group - 1)];
    auto g = std::make_unique<Group>();
    g->participant = participant;
    g->condition = condition;
    g->hash = hash;
    // The reference is taken before the pointer is moved away. It stays valid while m_groups
    // grows, because the vector moves the pointers and not the groups they own.
    Group &made = *g;
    place(std::move(g), slot);
    return made;
}

// Keeps the starting sizes in ascending order, which is also the order of the lines made from
// them: with 40 and 80 present, 60 goes between them. The reference holds until the next insertion
// into this group's starts.
GroupedTrials::StartSums &GroupedTrials::sumsOf(Group &group, std::int32_t startSize)
{
    auto start = std::find_if(group.starts.begin(), group.starts.end(),
                              [&](const StartSums &s) { return s.startSize >= startSize; });
    if (start == group.starts.end() || start->startSize != startSize)
        start = group.starts.insert(start, StartSums{startSize, 0, 0, 0});
    return *start;
}

void GroupedTrials::add(const RecordedTrial &trial)
{
    // Trials without an adjusted size leave no trace here, not even a condition or an empty group.
    // So each group that exists has at least one starting size with one trial.
    if (!trial.adjustedSize)
        return;
    const std::int32_t size = *trial.adjustedSize;
    bool isNew = false;
    Group &group = groupOf(trial.participant, conditionIndex(conditionOf(trial)), &isNew);
    // The first trial sets the group's calibration. One trial that differs in either value clears
    // oneCalibration for good, and makeLine() then gives no calibration at all.
    if (isNew) {
        group.pxPerMm = trial.pxPerMm;
        group.viewingDistanceMm = trial.viewingDistanceMm;
    } else if (group.pxPerMm != trial.pxPerMm || group.viewingDistanceMm != trial.viewingDistanceMm) {
        group.oneCalibration = false;
    }
    // Nearly always the one the group already has: looked at before anything is inserted.
    if (group.sessions.size() != 1 || group.sessions.first() != trial.session)
        addSorted(group.sessions, trial.session);
    const QString display = displayOf(trial);
    if (group.displays.size() != 1 || group.displays.first() != display)
        addSorted(group.displays, display);
    StartSums &start = sumsOf(group, trial.startSize);
    ++start.n;
    start.sum += size;
    // One factor is widened before the multiplication: 50000 squared is 2500000000, already too
    // large for 32 bits.
    start.squares += __int128(size) * size;
    if (m_keepTrials)
        group.trials.append({trial.trial, trial.startSize, size});
}

// Takes over the other's groups and leaves it without any. Groups not yet here are appended in the
// other's order, so the order of the merges decides the order of the lines.
void GroupedTrials::merge(GroupedTrials &&other)
{
    // The other's conditions by their index here; a group's hash is of the condition's value, so
    // it holds in both.
    std::vector<qsizetype> conditions;
    for (const SummaryCondition &c : std::as_const(other.m_conditions))
        conditions.push_back(conditionIndex(c));
    if (m_slots.empty())
        m_slots.resize(64);
    for (std::unique_ptr<Group> &from : other.m_groups) {
        // The index must be translated before the lookup, because slotOf() compares condition
        // indices of this object.
        from->condition = conditions[size_t(from->condition)];
        if (!m_keepTrials)
            from->trials.clear();
        // Looked up afresh for each group, since place() may have rebuilt the table in the round
        // before.
        const size_t slot = slotOf(from->participant, from->condition, from->hash);
        if (m_slots[slot].group == 0) {
            place(std::move(from), slot);
            continue;
        }
        Group &group = *m_groups[size_t(m_slots[slot].group - 1)];
        // A group that was already mixed stays mixed after the merge, even if its first
        // calibration equals the one here.
        if (!from->oneCalibration || group.pxPerMm != from->pxPerMm ||
            group.viewingDistanceMm != from->viewingDistanceMm)
            group.oneCalibration = false;
        for (const QString &session : std::as_const(from->sessions))
            addSorted(group.sessions, session);
        for (const QString &display : std::as_const(from->displays))
            addSorted(group.displays, display);
        // Adding integer counts and sums gives the same totals as if all trials had been added to
        // one object.
        for (const StartSums &s : std::as_const(from->starts)) {
            StartSums &start = sumsOf(group, s.startSize);
            start.n += s.n;
            start.sum += s.sum;
            start.squares += s.squares;
        }
        if (m_keepTrials)
            group.trials += from->trials;
    }
    // Groups that were moved have left null pointers behind, so the list cannot be kept, nor the
    // slots and ranks that refer to it.
    other.m_groups.clear();
    other.m_slots.clear();
    other.m_participantRanks.clear();
}

namespace {

// The mean and sample SD of n integers from their exact sum and sum of squares: the SD from
// n·Σx² − (Σx)², exact in 128 bits for up to 2^31 values, rounded only in the last steps.
double meanOf(qint64 n, __int128 sum)
{
    return double(sum) / double(n);
}

void setMeanAndSd(SummaryLine &line, qint64 n, __int128 sum, __int128 squares)
{
    line.n = n;
    line.mean = meanOf(n, sum);
    // One value has no sample SD; the division by n - 1 would be by 0.
    if (n < 2)
        return;
    double variance = 0;
    if (n <= (qint64(1) << 31)) {
        // Sizes 98, 100 and 102 have the sum 300 and the squares 30008: 3 * 30008 - 300 * 300 =
        // 24, divided by 3 and by 2 is a variance of 4, an SD of 2.
        variance = double(n * squares - sum * sum) / double(n) / double(n - 1);
    } else {
        // With more values the products might not fit in 128 bits, so this branch works in
        // floating point. Rounding can leave a difference just below 0, whose square root would be
        // NaN; the max prevents that.
        const long double mean = static_cast<long double>(sum) / n;
        variance = double(std::max(0.0L, (static_cast<long double>(squares) - mean * static_cast<long double>(sum)) /
                                             static_cast<long double>(n - 1)));
    }
    line.sd = std::sqrt(variance);
}

} // namespace

// Fills what the line of one starting size and the "all" line have in common. No startSize marks
// the "all" line. The errors are left to addErrors(), because allLine() still replaces the PSE set
// here.
SummaryLine GroupedTrials::makeLine(const Group &g, const SummaryCondition &condition,
                                    std::optional<std::int32_t> startSize, qint64 n, __int128 sum, __int128 squares)
{
    SummaryLine line;
    line.participant = g.participant;
    line.condition = condition;
    line.startSize = startSize;
    // Lists the starting sizes of the whole group even on the line of a single one, so `balanced`
    // says the same on every line of the group.
    for (const StartSums &s : g.starts)
        line.startSizes << s.startSize;
    line.balanced = line.startSizes.size() >= 2;
    line.sessions = g.sessions;
    line.displays = g.displays;
    // One calibration for the whole group, or none.
    line.pxPerMm = g.oneCalibration ? g.pxPerMm : std::nullopt;
    // A distance without pxPerMm could not be used for degrees, so the two are given together or
    // the distance is dropped.
    line.viewingDistanceMm = line.pxPerMm ? g.viewingDistanceMm : std::nullopt;
    setMeanAndSd(line, n, sum, squares);
    line.pse = line.mean;
    if (!g.trials.isEmpty()) {
        // The line of one starting size lists its own trials, the "all" line those of every
        // starting size.
        for (const GroupTrial &t : g.trials)
            if (!startSize || t.startSize == *startSize)
                line.trials.append(t);
        // Trials come in the order they were added or merged, so they are put in order of their
        // number here; equal numbers keep the order they came in.
        std::stable_sort(line.trials.begin(), line.trials.end(),
                         [](const GroupTrial &a, const GroupTrial &b) { return a.trial < b.trial; });
    }
    return line;
}

namespace {

// Must run after the PSE is final, as everything here derives from it. With test side 80 and PSE
// 84 the constant error is 4 and the magnitude 5 percent; a test side of 0 gets no percentage.
void addErrors(SummaryLine &l)
{
    l.constantError = l.pse - l.condition.testSide;
    if (l.condition.testSide != 0)
        l.magnitudePercent = 100.0 * l.constantError / l.condition.testSide;
    addPhysicalUnits(l, l.pxPerMm, l.viewingDistanceMm);
}

} // namespace

QList<SummaryCondition> GroupedTrials::ownConditions() const
{
    QList<SummaryCondition> own = m_conditions;
    // Building a QString from pointer and length copies the characters. A plain copy would share
    // the data and its reference count with m_conditions, and threads that copy such names at once
    // would contend for that count.
    for (SummaryCondition &c : own)
        c.name = QString(c.name.constData(), c.name.size());
    return own;
}

// Makes the line over all starting sizes of a group; `conditions` must be indexed as m_conditions
// is.
SummaryLine GroupedTrials::allLine(qsizetype index, const QList<SummaryCondition> &conditions) const
{
    const Group &g = groupAt(index);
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
        // Three trials from one starting size with mean 98 and one trial from another with 106
        // give a PSE of (98 + 106) / 2 = 102, while the mean over the four trials is 100.
        sumOfMeans += meanOf(s.n, s.sum);
    }
    // Mean and SD of this line are those of the pooled trials; just the PSE is replaced by the
    // balanced value, and the errors follow from that.
    SummaryLine all = makeLine(g, conditions[g.condition], std::nullopt, n, sum, squares);
    all.pse = sumOfMeans / double(g.starts.size());
    addErrors(all);
    return all;
}

// The lines of the starting sizes come first, in ascending order, and the "all" line closes the
// group.
QList<SummaryLine> GroupedTrials::lines(qsizetype index, const QList<SummaryCondition> &conditions) const
{
    const Group &g = groupAt(index);
    QList<SummaryLine> group;
    for (const StartSums &s : g.starts) {
        group.append(makeLine(g, conditions[g.condition], s.startSize, s.n, s.sum, s.squares));
        addErrors(group.last());
    }
    group.append(allLine(index, conditions));
    return group;
}

QList<SummaryLine> GroupedTrials::lines() const
{
    QList<SummaryLine> all;
    for (qsizetype g = 0; g < groupCount(); ++g)
        all += lines(g);
    return all;
}

// Since add() passes over trials without an adjusted size, a list with none but such trials gives
// no lines.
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

// The returned function holds a reference to the list, so the list must outlive it. Lines with a
// starting size are skipped; those without one are the "all" lines.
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
    // Captures the groups by reference too, and they must not change while it runs, because the
    // pieces are made from them on worker threads.
    return [&groups](const std::function<void(const SummaryLine &)> &take) {
        const qsizetype count = groups.groupCount();
        const std::function<QList<SummaryLine>(qsizetype)> make = [&groups, count](qsizetype piece) {
            QList<SummaryLine> lines;
            // Each piece has its own copies of the condition names, so its lines share none with
            // lines being made for another piece.
            const QList<SummaryCondition> conditions = groups.ownConditions();
            // The last piece may hold fewer groups, hence the limit at count.
            for (qsizetype g = piece * kGroupsPerPiece; g < std::min(count, (piece + 1) * kGroupsPerPiece); ++g)
                lines.append(groups.allLine(g, conditions));
            return lines;
        };
        const std::function<bool(QList<SummaryLine> &&)> takeAll = [&take](QList<SummaryLine> &&lines) {
            for (const SummaryLine &l : std::as_const(lines))
                take(l);
            return true;
        };
        // The division rounds up, so that a remainder gets a piece of its own: twice
        // kGroupsPerPiece plus one group makes three pieces, and no groups make none.
        makeInOrder((count + kGroupsPerPiece - 1) / kGroupsPerPiece, workThreads(groups.threads()), make, takeAll);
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

// Sessions and displays are checked separately, so one line can give two warnings.
QStringList pooledWarnings(const AllLines &allLines)
{
    QStringList warnings;
    allLines([&](const SummaryLine &l) {
        if (l.sessions.size() > 1)
            warnings << QStringLiteral("warning: %1, %2: trials of %3 sessions pooled in one line (session %4)")
                            .arg(participantName(l.participant), describeCondition(l.condition),
                                 QString::number(l.sessions.size()), printable(listCell(l.sessions)));
        if (l.displays.size() > 1)
            warnings << QStringLiteral("warning: %1, %2: trials of %3 displays pooled in one line (display %4)")
                            .arg(participantName(l.participant), describeCondition(l.condition),
                                 QString::number(l.displays.size()), printable(listCell(l.displays)));
    });
    return warnings;
}

// Works in two passes: the "all" lines are first gathered by condition, then each condition is
// reduced to a line. `level` is the confidence level as a fraction, such as 0.95.
AcrossSummary summariseAcross(const AllLines &allLines, double level)
{
    // What a condition keeps of each participant's "all" line: a study may hold many.
    struct Entry
    {
        QString participant;
        double pse = 0;
        std::optional<double> pxPerMm, viewingDistanceMm;
        qsizetype unbalanced = -1; // the group's starting sizes in `onlyOneStart`, when it is not balanced
        QStringList sessions, displays;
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
        // Conditions are told apart by the whole SummaryCondition, so the same sizes under two
        // names stay two lines.
        auto found = index.constFind(l.condition);
        if (found == index.cend()) {
            found = index.insert(l.condition, conditions.size());
            conditions.append({l.condition, {}});
        }
        Entry entry{l.participant, l.pse, l.pxPerMm, l.viewingDistanceMm, -1, l.sessions, l.displays};
        if (!l.balanced) {
            // The starting sizes are stored apart because they are needed just for the warning; a
            // balanced entry keeps -1 and no list.
            entry.unbalanced = onlyOneStart.size();
            onlyOneStart << l.startSizes;
        }
        conditions[*found].entries.push_back(entry);
    });
    // The order first seen follows the shuffled trials; a study reads in the order of its sizes.
    std::stable_sort(conditions.begin(), conditions.end(), [](const Condition &a, const Condition &b) {
        // The name is not part of the key, so conditions that differ in name alone stay in the
        // order first seen. The positions in `index` are from before this sort and must not be
        // used after it.
        return std::tuple(a.condition.testSide, a.condition.testOnRight, a.condition.inducingSide,
                          int(a.condition.method)) < std::tuple(b.condition.testSide, b.condition.testOnRight,
                                                                b.condition.inducingSide, int(b.condition.method));
    });

    AcrossSummary summary;
    for (const Condition &c : std::as_const(conditions)) {
        const SummaryCondition &condition = c.condition;
        AcrossLine line;
        line.condition = condition;
        line.level = level;
        // Points into c.entries, which no longer changes. Entries are added here and to
        // line.participants together, so the first of both is the same participant.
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
            line.participants.append({e.participant, e.pse, e.sessions});
            for (const QString &session : e.sessions)
                addSorted(line.sessions, session);
            for (const QString &display : e.displays)
                addSorted(line.displays, display);
        }
        // Leaves before the steps below, which divide by n and read the first participant.
        if (counted.isEmpty()) {
            summary.warnings << QStringLiteral("warning: %1: no participant has trials from two starting sizes; "
                                               "no line")
                                    .arg(describeCondition(condition));
            continue;
        }

        line.n = int(counted.size());
        // Whether every participant has the same PSE is decided on the values themselves: their
        // mean and the deviations from it are rounded, and would give an SD a little above 0 and
        // a t-test of a huge t where there is no variance to test against.
        const double firstPse = line.participants.first().pse;
        const bool constant = std::all_of(line.participants.cbegin(), line.participants.cend(),
                                          [firstPse](const ParticipantPse &p) { return p.pse == firstPse; });
        double sum = 0;
        for (const ParticipantPse &p : line.participants)
            sum += p.pse;
        line.pse = constant ? firstPse : sum / line.n;
        line.constantError = line.pse - condition.testSide;
        if (condition.testSide != 0)
            line.magnitudePercent = 100.0 * line.constantError / condition.testSide;
        // A single participant still gets a PSE and a constant error, but no SD, interval or
        // t-test.
        if (line.n >= 2) {
            double squares = 0;
            if (!constant)
                for (const ParticipantPse &p : line.participants)
                    squares += (p.pse - line.pse) * (p.pse - line.pse);
            // PSEs of 96, 98 and 100 have the mean 98 and squared deviations that add up to 8: the
            // SD is sqrt(8 / 2) = 2 and the SEM 2 / sqrt(3), about 1.155.
            line.sd = std::sqrt(squares / (line.n - 1));
            line.sem = *line.sd / std::sqrt(double(line.n));
            const int df = line.n - 1;
            // The interval is two-sided, so half of what lies outside the level goes to each tail:
            // level 0.95 asks for the 0.975 quantile. Where there is no quantile, as for a level
            // of 1, the limits stay unset.
            if (const auto quantile = studentTQuantile(0.5 + level / 2, df)) {
                const double half = *quantile * *line.sem;
                line.pseCiLow = line.pse - half;
                line.pseCiHigh = line.pse + half;
                // The constant error is the PSE minus a fixed test side, so its interval has the
                // same half width.
                line.constantErrorCiLow = line.constantError - half;
                line.constantErrorCiHigh = line.constantError + half;
            }
            // Equal PSEs give an SEM of 0 and an interval of no width, but no t, which would
            // divide by that 0. The second test also catches PSEs so close that their squared
            // differences vanish.
            if (!constant && *line.sem > 0) {
                // Tests the mean constant error against 0. With PSEs 96, 98 and 100 at test side
                // 100, t is -2 / 1.155, about -1.73, with 2 degrees of freedom.
                line.t = line.constantError / *line.sem;
                line.df = df;
                line.p = studentTTwoSidedP(*line.t, df);
            }
        }

        // Millimetres only when one calibration holds for everyone: participants measured at
        // different screens or distances saw different physical sizes for the same pixels.
        const Entry &first = *counted.first();
        // Unset values compare as equal, so participants without any calibration pass this test
        // and addPhysicalUnits() then adds nothing. A participant whose own trials had mixed
        // calibrations has none here and so differs from a calibrated one.
        const bool oneCalibration = std::all_of(counted.begin(), counted.end(), [&](const Entry *e) {
            return e->pxPerMm == first.pxPerMm && e->viewingDistanceMm == first.viewingDistanceMm;
        });
        if (oneCalibration) {
            addPhysicalUnits(line, first.pxPerMm, first.viewingDistanceMm);
            line.pxPerMm = first.pxPerMm;
            line.viewingDistanceMm = first.pxPerMm ? first.viewingDistanceMm : std::nullopt;
        }
        summary.lines << line;
    }
    return summary;
}

} // namespace

// Gives one line per group, in the order of the groups.
QList<SummaryLine> GroupedTrials::allLines() const
{
    QList<SummaryLine> all;
    all.reserve(groupCount());
    allLinesOf (*this)([&all](const SummaryLine &l) { all.append(l); });
    return all;
}

// Accepts a list that also holds the lines of single starting sizes; these are skipped, so a group
// is warned about once.
QStringList unbalancedWarnings(const QList<SummaryLine> &lines)
{
    return unbalancedWarnings(allLinesOf(lines));
}

QStringList unbalancedWarnings(const GroupedTrials &groups)
{
    // Only the groups warned about have their lines made.
    return unbalancedWarnings([&groups](const std::function<void(const SummaryLine &)> &take) {
        for (qsizetype g = 0; g < groups.groupCount(); ++g)
            if (!groups.isBalanced(g))
                take(groups.allLine(g));
    });
}

QStringList pooledWarnings(const GroupedTrials &groups)
{
    return pooledWarnings([&groups](const std::function<void(const SummaryLine &)> &take) {
        // Must let through each group that the shared pooledWarnings() would warn about: a
        // condition added there and not here would give no warning for groups.
        for (qsizetype g = 0; g < groups.groupCount(); ++g)
            if (groups.sessionsOf(g).size() > 1 || groups.displaysOf(g).size() > 1)
                take(groups.allLine(g));
    });
}

AcrossSummary summariseAcross(const QList<SummaryLine> &lines, double level)
{
    return summariseAcross(allLinesOf(lines), level);
}

AcrossSummary summariseAcross(const GroupedTrials &groups, double level)
{
    return summariseAcross(allLinesOf(groups), level);
}

// Treats the lines made from the groups and those in `more` as one study: a condition found in
// both becomes a single line, with the participants of the groups first. Each "all" line counts as
// one participant, so the two must not hold the same participant and condition.
AcrossSummary summariseAcross(const GroupedTrials &groups, const QList<SummaryLine> &more, double level)
{
    // Captures its sources by reference, which is enough because it is used up before this call
    // returns.
    const AllLines both = [&](const std::function<void(const SummaryLine &)> &take) {
        allLinesOf(groups)(take);
        allLinesOf(more)(take);
    };
    return summariseAcross(both, level);
}
