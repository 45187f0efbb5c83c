// The program's command line: what each option means, how its value is checked, and the help.
// Without options the window runs as designed and records nothing.
#pragma once

#include "common/commandline.h"
#include "keyrepeat.h"
#include "record/calibration.h"
#include "simulatedobserver.h"
#include "startchoice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What a session takes, from the command line and from a study file alike.
inline constexpr int kMaxBlocks = 1000;
inline constexpr int kMaxPractice = 10000;
inline constexpr int kMaxRepeatMs = 60000; // a held key's delay and interval
inline constexpr int kMaxPauseMs = 60000;  // the blank between trials, a break's least length, an exposure
// The observer's display: the figures touch at the least; the most is any screen's width.
inline constexpr int kMinObserverSeparation = 400;
inline constexpr int kMaxObserverSeparation = 100000;

struct Options
{
    QString resultsPath; // empty: the default under data/ when a participant is given, else none
    QString participant;
    std::optional<int> session;
    std::optional<double> pxPerMm;
    std::optional<double> viewingDistanceMm;
    std::optional<int> trials;
    ScheduleKind schedule = ScheduleKind::Random;
    std::optional<std::uint64_t> seed;
    std::optional<KeyRepeat> keyRepeat;
    QString screen; // empty: where the design puts the window
    bool listScreens = false;
    // The observer's full-screen display instead of the experiment window.
    bool observer = false;
    std::optional<int> separationPx; // between the figures' centres; none: the window's
    QString instructionsPath;        // empty: the built-in instruction
    int itiMs = 500;                 // the blank screen between trials
    int minBreakMs = 1000;           // keys do nothing so long into a break
    QString language;                // "ja" or "en"; empty: from ZELQOR_LANGUAGE, else Japanese
    // Measuring the screen with a card instead of a session.
    bool calibrate = false;
    // A study's design: its conditions in blocks, with practice trials first.
    QString designPath; // empty: one condition, from the window's fields
    int blocks = 1;
    int practice = 0;
    bool check = false; // only check the design and print its plan
    // A study's file (or a dialog to choose it): what it gives, under the options given here.
    QString studyPath;
    bool studyDialog = false;
    QStringList given; // the long names of the options given, for the study to stand under
    // Every trial answered by a model observer, without a display.
    std::optional<ObserverModel> simulate;
    std::optional<int> exposureMs; // a forced-choice trial's figures shown so long
    // An interrupted session's results file to go on with; empty: a new session.
    QString resumePath;
};

enum class CommandAction { Run, Help, Version, Error };

struct CommandLine
{
    CommandAction action = CommandAction::Run;
    Options options;
    QString text;  // the help, the version line, or the one-line error
    QString usage; // the help, shown after an error; empty for a run
};

// The arguments as the program got them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments, const QString &version);

// Whether the program speaks this language: "ja" (its own) or "en".
bool knownLanguage(const QString &language);

// The observer's instruction from a file: UTF-8 plain text of at most 64 KiB, without a byte order
// mark or space at either end. False, with "PATH: reason", for a missing, unreadable, over-long or
// non-UTF-8 file.
bool readInstructions(const QString &path, QString *text, QString *error);

// readInstructions for --instructions: its error begins "--instructions: ".
bool loadInstructions(const QString &path, QString *text, QString *error);

// Where --participant records when no --results is given: data/<ID>_<session>_<yyyyMMdd-HHmmss>.csv.
QString defaultResultsPath(const QString &participant, int session, const QDateTime &now);

// Empty when the ID can name a file; else why not.
QString participantProblem(const QString &participant);
