// How a session begins, before any display is made: the study and the design read from the
// options, a study session's participant, number, file and counterbalancing cell, an interrupted
// session read back to be resumed, the results file opened, the loop's setup, and a simulated
// session run whole. Nothing here shows anything; what is to be said goes to a StartOutput.
#pragma once

#include "counterbalance.h"
#include "datafolder.h"
#include "options.h"
#include "record/design.h"
#include "record/results.h"
#include "study.h"
#include "trialloop.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Where a start's messages go: say() a line of the program's own ("zelqor: " is added where it
// is shown), print() text for standard output, rows() CSV that no file took.
struct StartOutput
{
    std::function<void(const QString &)> say;
    std::function<bool(const QString &)> print;
    std::function<void(const QByteArray &)> rows;
};

// Reads the options' study (under the options given) and its design. -1 to go on; else the exit
// status: 0 after --check (its plan printed), 2 for a study or design that cannot run.
int loadRun(Options *options, std::optional<StudyFile> *study, std::optional<Design> *design, const StartOutput &out);

// The trials a session plans, practice included: the design's, or --trials; none: open-ended.
std::optional<qint64> plannedSessionTrials(const Options &options, const std::optional<Design> &design);

// Who a study's session is for and where it goes, as the start dialog or the command line says.
struct StudyStart
{
    QString participant;
    QString folder; // the data folder, or its pilot/ folder
    int session = 1;
    CounterbalanceCell cell;
    QString resumePath; // set: go on with this interrupted session instead of a new one
};

// The start of a study session whose participant the command line names: its next session in the
// study's data folder (or --session), and its cell by the order in which participants started.
StudyStart studyStartFor(const StudyFile &study, const Options &options, std::optional<qint64> plannedTrials);

// A counterbalancing cell applied to a design: the test's side for conditions that do not fix it,
// the starting sizes swapped for start_2 first, the block order.
void applyCell(const CounterbalanceCell &cell, Design *design);

// Sets the options for a study's session (participant, session, the file in the data folder, made
// when missing) and applies the participant's cell to the design; the cell's number when the study
// balances anything. A session to resume sets only its file: it is read as --resume is.
void applyStudyStart(const StudyFile &study, const StudyStart &start, Options *options, std::optional<Design> *design,
                     std::optional<int> *cell);

// An interrupted session as its results file has it.
struct InterruptedSession
{
    QString path;
    QString participant;
    std::optional<int> session;
    std::uint64_t seed = 0;
    std::optional<int> cell;
    QList<RecordedRow> rows; // whole rows in file order; a row cut short by a crash is left out
};

// A results file to resume is read whole up to this size; no session's file comes near it.
inline constexpr qint64 kMaxResumeFileBytes = 64 * 1024 * 1024;

// Reads the file of a session to resume: this version's header, at least one row, and one
// participant, session, seed and cell in all of them. False with "FILE:LINE: what is wrong".
bool readInterruptedSession(const QString &path, InterruptedSession *session, QString *error);

// Prepares a resumed session: the recorded participant, session, seed and file in the options, the
// recorded cell of the study's scheme applied to the design, and the recorded rows checked against
// the plan they claim, row by row. 2 with the first row that differs, or for a file that cannot be
// resumed; 0 to go on.
int prepareResume(const InterruptedSession &interrupted, const std::optional<StudyFile> &study, Options *options,
                  std::optional<Design> *design, std::optional<int> *cell, const StartOutput &out,
                  bool *nothingLeft = nullptr);

// Whether the session recorded in `path`, with fewer rows than its plan's trials, has in fact
// nothing left to run, its rows replayed against the plan as a resume replays them: a staircase
// whose tracks have ended drops the rest of its planned trials. False for a file that cannot be
// resumed.
bool sessionHasNothingLeft(const QString &path, const std::optional<StudyFile> &study, Options options,
                           std::optional<Design> design);

// Where a run records: the results file, opened and checked, and what every row says of the run.
struct RunFiles
{
    QDateTime runStarted = QDateTime::currentDateTime();
    std::optional<int> sessionNumber;
    QString resultsPath; // empty: nothing is recorded
    ResultsFile file;
};

// Opens the options' results file (the default one for a participant, its folder made). 0, or 2
// said on `out` for a file that cannot be recorded to.
int openResults(const Options &options, RunFiles *files, const StartOutput &out);

// The loop's setup from the options, the open files and the design; a resumed session's rows with it.
SessionSetup sessionSetup(const Options &options, RunFiles &files, std::optional<Design> design,
                          std::optional<int> cell, const InterruptedSession *resumed = nullptr);

// Rows that are in no file are given to out.rows(), so that they can be pasted into one. 1 when
// there were any, else 0.
int reportUnwritten(const TrialLoop &session, const QString &startedWith, const StartOutput &out);

// A whole session answered by the simulated observer, without a display.
int runSimulation(const Options &options, std::optional<Design> design, std::optional<int> cell,
                  const InterruptedSession *resumed, const StartOutput &out);
