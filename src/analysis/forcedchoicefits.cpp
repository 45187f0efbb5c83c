/*
 * Sorts forced-choice trials into groups and turns each group into one line of estimates. Trials
 * go in through add(), which keeps them as they come; fit() then renumbers the runs, orders the
 * trials and derives the psychometric fit, its bootstrap and the staircase or QUEST+ estimate from
 * that one ordered list. Since fit() is const and works on copies, it can be called again with
 * other options. What could not be computed ends up in the line's note. The free functions at the
 * end only read the finished lines, to make the table, the warnings and the PSE lines for the
 * summary across participants.
 */
#include "forcedchoicefits.h"

#include "common/visibletext.h"
#include "questreplay.h"
#include "staircaseestimate.h"

#include <QLocale>

#include <algorithm>
#include <map>

std::uint64_t groupSeed(std::uint64_t seed, const QString &participant, const SummaryCondition &condition)
{
    QByteArray identity;
    for (const QString &field :
         {participant, condition.name, QString::number(condition.testSide), QString::number(condition.inducingSide),
          QString::number(condition.testOnRight ? 1 : 0), methodName(condition.method)}) {
        // The order of the fields and the closing byte are part of the seed: a change to either
        // gives every group other replicates. The byte keeps neighbouring fields apart, so that
        // "a" then "bc" does not hash as "ab" then "c".
        identity += field.toUtf8();
        identity += '\x1f';
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : std::as_const(identity)) {
        // Where char is signed, a byte from 0x80 up would be widened with its sign and flip the
        // hash's upper bits; the cast makes the result the same on every platform.
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ULL;
    }
    return seed + hash;
}

void ForcedChoiceGroups::add(const RecordedTrial &trial)
{
    // The two optionals are dereferenced at the end of this method, so this check has to come
    // first.
    if (!isForcedChoice(trial.method) || !trial.comparisonSize || !trial.comparisonLarger)
        return;
    const SummaryCondition condition = conditionOf(trial);
    const auto key = qMakePair(trial.participant, condition);
    auto found = m_index.constFind(key);
    if (found == m_index.cend()) {
        // The index stores a position and not a pointer, because appending to m_groups may move
        // the groups. The size before the append is the position the new group gets.
        found = m_index.insert(key, m_groups.size());
        Group g;
        g.participant = trial.participant;
        g.condition = condition;
        g.pxPerMm = trial.pxPerMm;
        g.viewingDistanceMm = trial.viewingDistanceMm;
        m_groups.append(g);
    }
    Group &g = m_groups[*found];
    // The group took its calibration from its first trial; one trial that differs clears the flag
    // for good, and fit() then reports no calibration at all. An unset value against a set one
    // counts as a difference too.
    if (g.pxPerMm != trial.pxPerMm || g.viewingDistanceMm != trial.viewingDistanceMm)
        g.oneCalibration = false;
    // A run is known by its start, session and seed, as a repeated row is (repeatedtrials.h).
    const QString run = trial.runStarted + u'\x1f' + trial.session + u'\x1f' + trial.seed;
    auto runIndex = g.runIndex.constFind(run);
    if (runIndex == g.runIndex.cend()) {
        runIndex = g.runIndex.insert(run, int(g.runs.size()));
        g.runs << run;
        g.runsStarted << trial.runStarted;
    }
    // The run number stored here is the order in which the runs were first seen. It is
    // provisional: fit() replaces it in its own copy of the trials.
    g.trials.append({trial.trial, trial.track.value_or(0), double(*trial.comparisonSize), *trial.comparisonLarger,
                     trial.practice, *runIndex});
}

namespace {

QString joinNotes(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : b.isEmpty() ? a : a + QStringLiteral("; ") + b;
}

// A QUEST+ group's answers (`trials`, run by run; `started`, each run's start by its number)
// replayed on its design condition's grid into `estimate`; why there is none, or empty. Practice
// trials moved no QUEST+ and are left out.
QString questEstimate(const SummaryCondition &group, const QList<FitTrial> &trials, const QStringList &started,
                      const QList<Condition> &design, std::map<const Condition *, QuestPlus> *prototypes,
                      std::optional<QuestPlus::Estimate> *estimate)
{
    const Condition *condition = questConditionOf(design, group);
    if (!condition)
        return QStringLiteral("the design has no quest condition '%1' with test side %2, inducing side %3 and the test "
                              "on the %4")
            .arg(group.name, QString::number(group.testSide), QString::number(group.inducingSide),
                 group.testOnRight ? QStringLiteral("right") : QStringLiteral("left"));
    // Keyed by the condition's address, so groups that share a design condition share one
    // prototype. The design's list must therefore stay unchanged for as long as the map is in use.
    auto prototype = prototypes->find(condition);
    if (prototype == prototypes->end())
        prototype =
            prototypes->emplace(condition, QuestPlus(condition->questMin, condition->questMax, condition->lapse)).first;
    std::vector<QuestRun> runs;
    // Run numbers start at 0, so -1 makes the first trial beyond practice open a run.
    int run = -1;
    for (const FitTrial &t : trials) {
        if (t.practice)
            continue;
        // A new run opens whenever the number changes, which works because the trials arrive
        // sorted by run; interleaved ones would split a run into several. A run of practice trials
        // alone gets no entry.
        if (t.run != run) {
            run = t.run;
            runs.push_back({started.value(run), {}});
        }
        runs.back().answers.push_back({t.trial, std::int32_t(t.side), t.larger});
    }
    if (runs.empty())
        return QStringLiteral("no trial beyond practice, which moves no QUEST+");
    const QuestReplay replay = replayQuest(prototype->second, runs);
    *estimate = replay.estimate;
    return replay.failure;
}

} // namespace

QList<FitLine> ForcedChoiceGroups::fit(const FitOptions &options) const
{
    QList<FitLine> lines;
    // Each quest condition's QUEST+ before any answer, made once and copied for each run.
    std::map<const Condition *, QuestPlus> prototypes;
    for (const Group &g : m_groups) {
        FitLine line;
        line.participant = g.participant;
        line.condition = g.condition;
        line.link = options.psychometric.link;
        // The runs by their identity (its start first), so that the order of the files and rows
        // changes nothing; within a run its trials in the order run.
        std::vector<int> rank(size_t(g.runs.size()));
        QStringList started; // each run's start as recorded, by its number
        {
            // byStart lists the old run numbers in sorted order, and rank is its inverse, from old
            // number to new. Runs first seen as C, A, B give byStart 1, 2, 0 and rank 2, 0, 1. The
            // identities are distinct, so the sort has no ties to settle.
            std::vector<int> byStart(rank.size());
            for (size_t k = 0; k < byStart.size(); ++k)
                byStart[k] = int(k);
            std::sort(byStart.begin(), byStart.end(), [&g](int a, int b) { return g.runs[a] < g.runs[b]; });
            for (size_t k = 0; k < byStart.size(); ++k) {
                rank[size_t(byStart[k])] = int(k);
                started << g.runsStarted[byStart[k]];
            }
        }
        line.trials = g.trials;
        for (FitTrial &t : line.trials)
            t.run = rank[size_t(t.run)];
        // Needs the new run numbers from the loop above. Being stable, it leaves trials with the
        // same run and trial number in the order they were added.
        std::stable_sort(line.trials.begin(), line.trials.end(), [](const FitTrial &a, const FitTrial &b) {
            return a.run != b.run ? a.run < b.run : a.trial < b.trial;
        });
        if (g.oneCalibration) {
            line.pxPerMm = g.pxPerMm;
            // A viewing distance is passed on only together with a pixel density.
            line.viewingDistanceMm = g.pxPerMm ? g.viewingDistanceMm : std::nullopt;
        }
        std::vector<ForcedChoiceAnswer> answers;
        answers.reserve(size_t(line.trials.size()));
        for (const FitTrial &t : std::as_const(line.trials))
            answers.push_back({t.side, t.larger});
        // From here the fit sees only totals per side: runs, tracks and the order of answers no
        // longer matter, and practice trials that were added count as well.
        line.counts = countBySide(answers);
        line.fit = fitPsychometric(line.counts, options.psychometric);
        // Both counts are filled even when the fit fails: 20 answers that are all "larger" give n
        // = 20 next to the note.
        line.n = line.fit.trials;
        line.levels = line.fit.sides;
        if (!line.fit.exists()) {
            line.note = QStringLiteral("no fit: %1").arg(QString::fromStdString(line.fit.failure));
        } else if (options.replicates > 0) {
            BootstrapOptions bootstrap;
            bootstrap.replicates = options.replicates;
            bootstrap.level = options.level;
            // The seed comes from the group's identity and not from its position in the list, so
            // adding or removing other groups leaves this interval as it was.
            bootstrap.seed = groupSeed(options.seed, g.participant, g.condition);
            bootstrap.jobs = options.jobs;
            PsychometricBootstrap b = bootstrapPsychometric(line.counts, options.psychometric, line.fit, bootstrap);
            if (b.exists())
                line.bootstrap = b;
            else
                line.note = QStringLiteral("no interval: %1").arg(QString::fromStdString(b.failure));
        }
        if (g.condition.method == Method::Quest && options.design) {
            // The trials and started must use the same run numbers, so this has to follow the
            // renumbering and sorting above.
            const QString why =
                questEstimate(g.condition, line.trials, started, *options.design, &prototypes, &line.quest);
            if (!why.isEmpty())
                line.note = joinNotes(line.note, QStringLiteral("no QUEST+ estimate: %1").arg(why));
        }
        if (g.condition.method == Method::Staircase) {
            // Each track in the order it ran, the tracks by their number.
            std::map<int, std::vector<StaircaseTrial>> tracks;
            for (const FitTrial &t : std::as_const(line.trials))
                tracks[t.track].push_back({t.side, t.larger});
            std::vector<std::vector<StaircaseTrial>> ordered;
            // The vectors are moved out, which leaves the map's entries unusable; nothing reads
            // them afterwards.
            for (auto &[track, trials] : tracks)
                ordered.push_back(std::move(trials));
            const StaircaseEstimate estimate = staircaseEstimate(ordered, options.reversalsUsed);
            line.staircase = estimate.mean;
            if (!estimate.mean)
                line.note = joinNotes(
                    line.note,
                    QStringLiteral("no staircase estimate: %1").arg(QString::fromStdString(estimate.failure)));
        }
        lines.append(line);
    }
    return lines;
}

namespace {

QString number(const std::optional<double> &value, int decimals, bool full)
{
    // A missing value becomes an empty cell, so it cannot be mistaken for a 0.
    if (!value)
        return QString();
    return full ? fullPrecision(*value) : fixedDecimals(*value, decimals);
}

} // namespace

SummaryTable fitTable(const QList<FitLine> &lines)
{
    SummaryTable table;
    // The cells of each row below are matched to these names by position alone, so a column added,
    // removed or moved here needs the same change there, and a text column also needs its name in
    // the test that follows.
    table.columns =
        QStringList{"participant", "condition",   "test_side",   "inducing_side", "test_position", "method",
                    "fit",         "n",           "levels",      "pse",           "pse_ci_low",    "pse_ci_high",
                    "jnd",         "jnd_ci_low",  "jnd_ci_high", "lapse",         "loglik",        "deviance",
                    "gof_p",       "boot_failed", "staircase",   "quest_pse",     "quest_sigma",   "note"};
    for (const QString &c : std::as_const(table.columns))
        table.textColumns << (c == u"participant" || c == u"condition" || c == u"test_position" || c == u"method" ||
                              c == u"fit" || c == u"note");
    for (const FitLine &l : lines) {
        const std::optional<PsychometricEstimate> &e = l.fit.estimate;
        const std::optional<PsychometricBootstrap> &b = l.bootstrap;
        // These two take a pointer to a member and read it from the estimate or the bootstrap if
        // there is one, so a group without a fit still gets a row, with those cells empty.
        auto of = [&](auto member) { return e ? std::optional<double>((*e).*member) : std::nullopt; };
        auto boot = [&](auto member) { return b ? std::optional<double>((*b).*member) : std::nullopt; };
        // Each line is written twice, rounded into rows and at full precision into fullRows, so
        // the same index in both lists means the same group.
        for (const bool full : {false, true}) {
            // Text cells as they are: the table's writer escapes them for a terminal, the CSV keeps them.
            QStringList row{l.participant,
                            l.condition.name,
                            QString::number(l.condition.testSide),
                            QString::number(l.condition.inducingSide),
                            l.condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left"),
                            methodName(l.condition.method),
                            QString::fromLatin1(linkName(l.link)),
                            QString::number(l.n),
                            QString::number(l.levels),
                            number(of(&PsychometricEstimate::pse), 2, full),
                            number(boot(&PsychometricBootstrap::pseLow), 2, full),
                            number(boot(&PsychometricBootstrap::pseHigh), 2, full),
                            number(of(&PsychometricEstimate::jnd), 2, full),
                            number(boot(&PsychometricBootstrap::jndLow), 2, full),
                            number(boot(&PsychometricBootstrap::jndHigh), 2, full),
                            number(of(&PsychometricEstimate::lapse), 4, full),
                            number(of(&PsychometricEstimate::logLik), 3, full),
                            number(of(&PsychometricEstimate::deviance), 3, full),
                            number(boot(&PsychometricBootstrap::goodnessOfFit), 3, full),
                            b ? QString::number(b->failed) : QString(),
                            number(l.staircase, 2, full),
                            number(l.quest ? std::optional(l.quest->pse) : std::nullopt, 2, full),
                            number(l.quest ? std::optional(l.quest->sigma) : std::nullopt, 2, full),
                            l.note};
            (full ? table.fullRows : table.rows) << row;
        }
    }
    return table;
}

QStringList fitWarnings(const QList<FitLine> &lines)
{
    QStringList warnings;
    // A group with several failures has them joined in one note, and so gets a single warning.
    for (const FitLine &l : lines)
        if (!l.note.isEmpty())
            warnings << QStringLiteral("warning: participant '%1', %2: %3")
                            .arg(visibleText(l.participant), describeCondition(l.condition), visibleText(l.note));
    return warnings;
}

QList<SummaryLine> fittedPseLines(const QList<FitLine> &lines)
{
    QList<SummaryLine> all;
    for (const FitLine &l : lines) {
        // Groups without a fit are dropped, which also makes the dereference of the estimate below
        // valid.
        if (!l.fit.exists())
            continue;
        SummaryLine line;
        line.participant = l.participant;
        line.condition = l.condition;
        line.n = l.n;
        line.pse = line.mean = l.fit.estimate->pse;
        // Positive when the PSE lies above the test side: a PSE of 52.5 for a test side of 50
        // gives 2.5.
        line.constantError = line.pse - l.condition.testSide;
        line.pxPerMm = l.pxPerMm;
        line.viewingDistanceMm = l.viewingDistanceMm;
        line.balanced = true;
        all << line;
    }
    return all;
}
