// From results files to the illusion's size: which trials count, the trials grouped by
// participant and condition as they are read (each group keeping only its counts and sums) with
// the point of subjective equality and its spread, the same over participants with its confidence
// interval and t-test, in pixels, millimetres and degrees of visual angle. (summarytable.h makes
// tables of them.)
#pragma once

#include "record/resultsreader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A text as a terminal may show it from `from` on: control and invisible characters escaped as
// visibleText() (common/visibletext.h) has it, the one way both programs show them.
void makePrintable(QString &text, qsizetype from = 0);

// Visual angle in degrees of a size s seen from a distance d (same unit): 2·atan(s / 2d).
double visualAngleDegrees(double size, double distance);

// The kinds of trial that are left out unless asked for (--include).
struct TrialInclusion
{
    bool closed = false;    // ended by closing the window, not by the Next-trial button
    bool untouched = false; // the comparison never changed: the observer did not adjust it
    bool practice = false;
};

struct TrialSelection
{
    QList<RecordedTrial> counted; // in the order given (by selectTrials(); admit() leaves it)
    // The trials left out, each under the first of these that applies and is not included; a
    // trial without an integer adjusted size is always left out. A forced-choice trial that is
    // neither closed nor an excluded practice trial is left out of the adjustment statistics
    // under `forcedChoice` (it is fitted instead: forcedchoicefits.h), and one without its side
    // or its answer under `noIntegerSize`.
    qint64 closed = 0, untouched = 0, practice = 0, noIntegerSize = 0, forcedChoice = 0;
    qint64 leftOut() const { return closed + untouched + practice + noIntegerSize + forcedChoice; }
    // Adds another selection's counts (not its trials).
    void add(const TrialSelection &other)
    {
        closed += other.closed;
        untouched += other.untouched;
        practice += other.practice;
        noIntegerSize += other.noIntegerSize;
        forcedChoice += other.forcedChoice;
    }
    enum class Admission { LeftOut, Adjustment, ForcedChoice };
    // Where the trial counts, if anywhere; one left out is counted under its reason.
    Admission classify(const RecordedTrial &trial, TrialInclusion include);
    // Whether the trial counts in the adjustment statistics.
    bool admit(const RecordedTrial &trial, TrialInclusion include)
    {
        return classify(trial, include) == Admission::Adjustment;
    }
};

TrialSelection selectTrials(const QList<RecordedTrial> &trials, TrialInclusion include);
// "left out 5 trials: 2 closed, 1 untouched, 2 practice, 0 no integer size", followed by
// ", 40 forced choice" when there are such trials; empty when none.
QString leftOutText(const TrialSelection &selection);

// What a trial measured under, and how: without a design the name is empty and the test on the
// left. A forced-choice condition is never the same as an adjustment one of the same sizes.
struct SummaryCondition
{
    QString name;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    bool testOnRight = false;
    Method method = Method::Adjustment;
    friend bool operator==(const SummaryCondition &, const SummaryCondition &) = default;
    friend size_t qHash(const SummaryCondition &c, size_t seed = 0)
    {
        return qHashMulti(seed, c.name, c.testSide, c.inducingSide, c.testOnRight, int(c.method));
    }
};

SummaryCondition conditionOf(const RecordedTrial &trial);
// "i120 (test 30 px, inducing 120 px, test on the right, staircase)", the name, the position and
// the method only where given (the method where it is forced choice).
QString describeCondition(const SummaryCondition &condition);

// A trial as a group keeps it for the plot.
struct GroupTrial
{
    int trial = 0;
    std::int32_t startSize = 0;
    std::int32_t adjustedSize = 0;
};

// One line of the summary: one participant's trials of one condition and starting size, or of
// all its starting sizes.
struct SummaryLine
{
    QString participant;
    SummaryCondition condition;
    std::optional<std::int32_t> startSize; // empty: the "all" line
    qint64 n = 0;
    double mean = 0;
    std::optional<double> sd; // sample SD (n - 1); none for a single trial
    double pse = 0;
    double constantError = 0;
    std::optional<double> magnitudePercent; // none when the test side is 0
    std::optional<double> pseMm, constantErrorMm, pseDeg, constantErrorDeg;
    // The group's one calibration; none when a trial lacks it or two trials differ.
    std::optional<double> pxPerMm, viewingDistanceMm;
    // The group has trials from at least two starting sizes, so that its "all" line is balanced
    // over the directions of approach. Every line of a group says the same.
    bool balanced = true;
    QList<std::int32_t> startSizes; // the group's, ascending
    QList<GroupTrial> trials;       // in trial order; only where the groups keep them
    // The sessions and displays the group's trials come from, each once, in ascending order (a
    // trial without a session number is the empty text; one from a file before the display
    // column ran in the window). More than one means the line pools them.
    QStringList sessions, displays;
};

// The sessions or displays of a line as its table cell: "1", or "1;2" where it pools them.
QString listCell(const QStringList &values);
// Adds a session or display to a list kept in ascending order (numbers by value), once.
void addSorted(QStringList &values, const QString &value);
// The display's name as a line keeps it: "window" for a file before the display column.
QString displayOf(const RecordedTrial &trial);

// Runs of this many groups have their lines made on one thread (the tables, the "all" lines).
inline constexpr qsizetype kGroupsPerPiece = 1024;

// The trials grouped by participant and condition as they come (in the order first seen), and
// within each by starting size. A group keeps per starting size a count and exact integer sums
// of the adjusted sizes and of their squares, and its calibration while all its trials agree on
// one: its memory does not grow with its trials, unless it is asked to keep them (for the plot).
class GroupedTrials
{
public:
    explicit GroupedTrials(bool keepTrials = false) : m_keepTrials(keepTrials) {}
    bool keepsTrials() const { return m_keepTrials; }

    // A trial without an adjusted size is left out.
    void add(const RecordedTrial &trial);
    // Adds the trials another grouping was given, exactly as if each had been given here after
    // those given so far: groups first seen there come after this one's, in their order there.
    // Those groups are taken over, not copied.
    void merge(GroupedTrials &&other);
    qsizetype groupCount() const { return qsizetype(m_groups.size()); }
    // A group's lines: one per starting size (ascending), then the "all" line. Millimetres and
    // degrees are given when every trial of the group carries the same calibration.
    QList<SummaryLine> lines(qsizetype group) const { return lines(group, m_conditions); }
    // The last of them alone, the group's "all" line.
    SummaryLine allLine(qsizetype group) const { return allLine(group, m_conditions); }
    // The same, the lines' conditions taken from `conditions` (ownConditions()).
    QList<SummaryLine> lines(qsizetype group, const QList<SummaryCondition> &conditions) const;
    SummaryLine allLine(qsizetype group, const QList<SummaryCondition> &conditions) const;
    // The conditions with texts of their own, for a thread that makes many lines: every copy of
    // a text shares one count of its users, which threads making lines at once would all write to.
    QList<SummaryCondition> ownConditions() const;
    // Every group's lines, in the order the groups were first seen.
    QList<SummaryLine> lines() const;
    // Every group's "all" line, in that order.
    QList<SummaryLine> allLines() const;
    // What a group is, without making its lines.
    const QString &participantOf(qsizetype group) const { return groupAt(group).participant; }
    // Where the group's participant comes among the participants, in the order first seen.
    qsizetype participantRankOf(qsizetype group) const { return groupAt(group).participantRank; }
    const SummaryCondition &groupCondition(qsizetype group) const { return m_conditions[groupAt(group).condition]; }
    // The conditions of the groups, each once, and where a group's is among them.
    const QList<SummaryCondition> &conditions() const { return m_conditions; }
    qsizetype conditionIndexOf(qsizetype group) const { return groupAt(group).condition; }
    const QStringList &sessionsOf(qsizetype group) const { return groupAt(group).sessions; }
    const QStringList &displaysOf(qsizetype group) const { return groupAt(group).displays; }
    bool isBalanced(qsizetype group) const { return groupAt(group).starts.size() >= 2; }
    // The threads that make the groups' lines for the tables and across participants, each a run
    // of groups, taken in order (1: none but the caller's; 0: one per core).
    void setThreads(int threads) { m_threads = threads; }
    int threads() const { return m_threads; }

private:
    // What a group keeps of its trials from one starting size.
    struct StartSums
    {
        std::int32_t startSize = 0;
        qint64 n = 0;
        __int128 sum = 0, squares = 0;
    };
    struct Group
    {
        QString participant;
        qsizetype condition = 0;              // in m_conditions
        size_t hash = 0;                      // of the participant and the condition's value
        qsizetype participantRank = 0;        // participantRankOf()
        QVarLengthArray<StartSums, 2> starts; // ascending starting size
        std::optional<double> pxPerMm, viewingDistanceMm;
        bool oneCalibration = true;
        QList<GroupTrial> trials;
        QStringList sessions, displays;
    };
    static SummaryLine makeLine(const Group &g, const SummaryCondition &condition,
                                std::optional<std::int32_t> startSize, qint64 n, __int128 sum, __int128 squares);
    qsizetype conditionIndex(const SummaryCondition &condition);
    // The group's sums for a starting size, made (in ascending order) where it has none yet.
    static StartSums &sumsOf(Group &group, std::int32_t startSize);
    const Group &groupAt(qsizetype group) const { return *m_groups[std::size_t(group)]; }
    size_t groupHash(const QString &participant, qsizetype condition) const;
    // The group of the participant in the condition, or where it would go (a free slot) if none.
    size_t slotOf(const QString &participant, qsizetype condition, size_t hash) const;
    // Takes `group` as the next one, in `slot` as slotOf() gave it.
    void place(std::unique_ptr<Group> group, size_t slot);
    Group &groupOf(const QString &participant, qsizetype condition, bool *isNew);

    bool m_keepTrials;
    int m_threads = 1;
    // Each group on its own, so that merging takes another grouping's groups over as they are.
    std::vector<std::unique_ptr<Group>> m_groups;
    // The groups found by hashing, with open addressing: each slot holds a group's hash and index
    // + 1, or an index of 0; at most half of them are taken.
    struct Slot
    {
        size_t hash = 0;
        qsizetype group = 0;
    };
    std::vector<Slot> m_slots;
    QList<SummaryCondition> m_conditions;
    std::vector<size_t> m_conditionHashes; // of each condition's value, the same in every grouping
    QHash<QString, qsizetype> m_participantRanks;
    QHash<SummaryCondition, qsizetype> m_conditionIndex;
    qsizetype m_lastCondition = -1;
};

// Groups the trials (GroupedTrials, keeping them) and gives every line.
QList<SummaryLine> summarise(const QList<RecordedTrial> &trials);

// One "warning: ..." line for each group whose "all" line is not balanced over the directions.
QStringList unbalancedWarnings(const QList<SummaryLine> &lines);
QStringList unbalancedWarnings(const GroupedTrials &groups);
// One "warning: ..." line for each group whose line pools several sessions, and one for each
// that pools several displays.
QStringList pooledWarnings(const GroupedTrials &groups);

// One participant's balanced PSE in one condition.
struct ParticipantPse
{
    QString participant;
    double pse = 0;
    QStringList sessions; // of the trials behind it
};

// One condition over participants: the mean of their balanced PSEs, with its confidence interval
// and a one-sample t-test of the constant error against 0. What needs two participants is empty
// with fewer.
struct AcrossLine
{
    SummaryCondition condition;
    QList<ParticipantPse> participants; // in the order first seen
    int n = 0;
    double level = 0.95; // of the confidence intervals
    double pse = 0;
    std::optional<double> sd, sem, pseCiLow, pseCiHigh;
    double constantError = 0;
    std::optional<double> constantErrorCiLow, constantErrorCiHigh;
    std::optional<double> magnitudePercent; // none when the test side is 0
    // The test; none also when every participant has the same PSE (t would be infinite).
    std::optional<double> t;
    std::optional<int> df;
    std::optional<double> p; // two-sided
    // Where every participant's calibration is the same.
    std::optional<double> pseMm, constantErrorMm, pseDeg, constantErrorDeg;
    // The one calibration every participant shares, where they share one.
    std::optional<double> pxPerMm, viewingDistanceMm;
    // Every counted participant's sessions and displays together, ascending.
    QStringList sessions, displays;
};

struct AcrossSummary
{
    QList<AcrossLine> lines; // by test side, test position and inducing side, else as first seen
    // "warning: ..." for each participant left out of a condition, and each condition left
    // without a participant.
    QStringList warnings;
};

// Over the participants of each condition, from the "all" lines of summarise(); a participant
// whose group lacks a starting size is left out of that condition. 0 < level < 1.
AcrossSummary summariseAcross(const QList<SummaryLine> &lines, double level);
AcrossSummary summariseAcross(const GroupedTrials &groups, double level);
// The same with more "all" lines after the groups' (the fitted PSEs of forced-choice conditions:
// forcedchoicefits.h).
AcrossSummary summariseAcross(const GroupedTrials &groups, const QList<SummaryLine> &more, double level);
