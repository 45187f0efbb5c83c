// The forced-choice trials of the summary: grouped per participant and condition (every counted
// trial, both staircase tracks together), each group's psychometric fit with its bootstrap
// interval, for a staircase the mean of the last reversals and for QUEST+ the posterior mean
// replayed on the design's grid; and the table of them.
#pragma once

#include "psychometric.h"
#include "psychometricbootstrap.h"
#include "quest/questplus.h"
#include "record/design.h"
#include "summary.h"
#include "summarytable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The bootstrap's seed when none is given.
inline constexpr std::uint64_t kDefaultFitSeed = 20170101;

struct FitOptions
{
    PsychometricOptions psychometric;
    int replicates = 1000; // of the bootstrap; 0: no bootstrap
    double level = 0.95;   // of the intervals
    std::uint64_t seed = kDefaultFitSeed;
    int jobs = 0; // threads of the bootstrap; 0: as many as the machine has
    int reversalsUsed = 6;
    // The conditions of the design the sessions ran (--design): QUEST+ groups are replayed on
    // their condition's grid. None: QUEST+ groups have no posterior mean.
    std::optional<QList<Condition>> design;
};

// A group's seed: `seed` plus the 64-bit FNV-1a hash of the group's identity, the UTF-8 text
// participant, condition name, test side, inducing side, test position (0 left, 1 right) and
// method name, each followed by the byte 0x1F (modulo 2^64). It depends on nothing but the group,
// so a group's interval is the same whatever else the files hold and in whatever order.
std::uint64_t groupSeed(std::uint64_t seed, const QString &participant, const SummaryCondition &condition);

// One forced-choice trial as a group keeps it.
struct FitTrial
{
    int trial = 0;
    int track = 0;
    double side = 0;
    bool larger = false;
    bool practice = false; // counted only with --include practice; it moved no staircase or QUEST+
    int run = 0;           // its run of the program (a session): the group's runs by their start, 0 first
};

struct FitLine
{
    QString participant;
    SummaryCondition condition; // its method is forced choice
    PsychometricLink link = PsychometricLink::Probit;
    std::vector<SideCount> counts;
    std::int64_t n = 0;
    int levels = 0;
    PsychometricFit fit;
    std::optional<PsychometricBootstrap> bootstrap;   // none with --bootstrap 0 or without a fit
    std::optional<double> staircase;                  // the mean of the last K reversals of both tracks
    std::optional<QuestPlus::Estimate> quest;         // QUEST+ replayed: the posterior mean of µ and σ
    QString note;                                     // why a number is missing, or empty
    QList<FitTrial> trials;                           // run by run, in trial order within each
    std::optional<double> pxPerMm, viewingDistanceMm; // the group's one calibration
};

// The forced-choice trials grouped as they come, in the order first seen.
class ForcedChoiceGroups
{
public:
    // A trial that is not forced choice, or lacks its side or answer, is left out.
    void add(const RecordedTrial &trial);
    qsizetype groupCount() const { return m_groups.size(); }
    // Every group's fit, in the order first seen.
    QList<FitLine> fit(const FitOptions &options) const;

private:
    struct Group
    {
        QString participant;
        SummaryCondition condition;
        QList<FitTrial> trials;
        QStringList runs;             // each run's identity: its start, session and seed
        QHash<QString, int> runIndex; // of each run in runs
        QStringList runsStarted;      // each run's start as recorded
        std::optional<double> pxPerMm, viewingDistanceMm;
        bool oneCalibration = true;
    };
    QList<Group> m_groups;
    QHash<QPair<QString, SummaryCondition>, qsizetype> m_index;
};

// One line per group: participant, condition, sizes, method, fit, n, levels, pse and its
// interval, jnd and its interval, lapse, loglik, deviance, gof_p, the replicates without a fit,
// the staircase estimate, QUEST+'s posterior means, and the note.
SummaryTable fitTable(const QList<FitLine> &lines);

// One "warning: ..." line for each group without a fit, interval, staircase or QUEST+ estimate.
QStringList fitWarnings(const QList<FitLine> &lines);

// The fitted PSEs as "all" lines for summariseAcross(): each participant's µ their PSE in that
// condition (balanced: a fit has no direction of approach).
QList<SummaryLine> fittedPseLines(const QList<FitLine> &lines);
