/*
 * Builds a session in stages that hand their results on through the options, the design and the
 * cell number. A study fills in options before the design is loaded from them; then either a study
 * start or the rows of an interrupted file settle participant, session and cell; last, the results
 * file is opened and the loop's setup is made. applyCell() changes the design in place, so it has
 * to run before the design is moved into a setup. The setup keeps a pointer to the open file in
 * RunFiles, which must therefore outlive the loop.
 */
#include "sessionstart.h"

#include "designrun.h"
#include "plan.h"
#include "record/csv.h"
#include "simulatedrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

int loadRun(Options *options, std::optional<StudyFile> *study, std::optional<Design> *design, const StartOutput &out)
{
    // The study goes first because applyStudy() is given the options to change, and the design's
    // path and settings are read from them below.
    if (!options->studyPath.isEmpty()) {
        StudyFile read;
        QString error;
        if (!readStudyFile(options->studyPath, &read, &error) || !applyStudy(read, options->given, options, &error)) {
            out.say(error);
            return 2;
        }
        *study = std::move(read);
    }
    if (!options->designPath.isEmpty()) {
        Design read;
        if (QString error; !loadDesign(*options, &read, &error)) {
            out.say(error);
            return 2;
        }
        // A check ends here with its own status, before the caller's design is filled in.
        if (options->check) {
            out.print(planDescription(read, options->designPath, options->itiMs));
            return 0;
        }
        *design = std::move(read);
    }
    return -1;
}

std::optional<qint64> plannedSessionTrials(const Options &options, const std::optional<Design> &design)
{
    // A design outranks options.trials. Without a design, an unset trial count stays unset and
    // means an open-ended session.
    return design ? std::optional<qint64>(plannedTrialCount(*design)) : std::optional<qint64>(options.trials);
}

StudyStart studyStartFor(const StudyFile &study, const Options &options, std::optional<qint64> plannedTrials)
{
    StudyStart start;
    start.participant = options.participant;
    start.folder = study.dataFolder;
    const QList<ResultsFileName> files = listResultsFiles(start.folder);
    // The listing is taken once, so the session number and the participant's rank below are worked
    // out from the same set of files. A session number in the options bypasses the history.
    start.session = options.session
                        ? *options.session
                        : participantHistory(start.folder, files, start.participant, plannedTrials).nextSession;
    start.cell = cellForRank(study.scheme(), participantRank(files, start.participant));
    return start;
}

// Not repeatable: the swap undoes itself, so applying the same cell twice puts the starting sizes
// back in their first order. Call it once for a freshly loaded design.
void applyCell(const CounterbalanceCell &cell, Design *design)
{
    for (Condition &c : design->conditions) {
        if (cell.testOnRight)
            c.testOnRight = *cell.testOnRight;
        // An unset value and false both leave the starts alone. With true, starts of 40 and 120
        // become 120 and 40, so the draw that picks field 1 now shows 120.
        if (cell.secondStartFirst && *cell.secondStartFirst)
            std::swap(c.firstStart, c.secondStart);
    }
    if (cell.blockOrder)
        design->blockOrder = *cell.blockOrder;
}

void applyStudyStart(const StudyFile &study, const StudyStart &start, Options *options, std::optional<Design> *design,
                     std::optional<int> *cell)
{
    // For a resume, participant, session and cell are left as they were: prepareResume() takes
    // them from the recorded rows, and a cell applied here as well would be applied twice.
    if (!start.resumePath.isEmpty()) {
        options->resumePath = start.resumePath;
        return;
    }
    options->participant = start.participant;
    options->session = start.session;
    // A results path that is already set wins, and then the data folder is not created.
    if (options->resultsPath.isEmpty()) {
        QDir().mkpath(start.folder);
        options->resultsPath =
            sessionResultsPath(start.folder, start.participant, start.session, QDateTime::currentDateTime());
    }
    // The cell's number is reported even when there is no design to apply it to.
    if (!study.counterbalance.isEmpty()) {
        *cell = start.cell.number;
        if (*design)
            applyCell(start.cell, &**design);
    }
}

// Everything is gathered in a local value and moved out at the end, so a false return leaves the
// caller's session untouched.
bool readInterruptedSession(const QString &path, InterruptedSession *session, QString *error)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        *error = QStringLiteral("%1: no such results file").arg(path);
        return false;
    }
    // Tested before reading, so that an oversized file is refused without being loaded.
    if (info.size() > kMaxResumeFileBytes) {
        *error = QStringLiteral("%1: %2 bytes is too long for a session's results file")
                     .arg(path, QString::number(info.size()));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The read has its own bound in case the file grows after the size was taken. If the data
    // holds no line end at all, lastIndexOf() gives -1, the data is cut to nothing and the file is
    // refused below.
    QByteArray data = file.read(kMaxResumeFileBytes + 1);
    // A row cut short by a crash has no line end: it is left out, as every reader of the file does.
    if (!data.isEmpty() && !data.endsWith('\n'))
        data.truncate(data.lastIndexOf('\n') + 1);
    QList<CsvRecord> records;
    int line = 0;
    QString why;
    if (!parseCsv(data, &records, &line, &why)) {
        *error = QStringLiteral("%1:%2: %3").arg(path, QString::number(line), why);
        return false;
    }
    const QStringList &columns = resultsColumns();
    // The header must match in names and order. That is what lets cell() below turn a column name
    // into an index that fits the rows.
    if (records.isEmpty() || records.first().fields != columns) {
        *error = QStringLiteral("%1:1: not a results file of this version (only such a file can be resumed)").arg(path);
        return false;
    }
    InterruptedSession read;
    read.path = path;
    // Record 0 is the header. The line number is kept with the cells because skipped rows make a
    // row's place in the list differ from its place in the file.
    for (qsizetype k = 1; k < records.size(); ++k) {
        // A row cut short and given its line end when the file was opened again has fewer cells.
        if (records[k].fields.size() < columns.size())
            continue;
        read.rows.append({records[k].line, records[k].fields});
    }
    if (read.rows.isEmpty()) {
        *error = QStringLiteral("%1: no trial is recorded in it; start a new session instead").arg(path);
        return false;
    }
    const QStringList &first = read.rows.first().cells;
    auto cell = [&columns, &first](const char *name) { return first[columns.indexOf(QLatin1String(name))]; };
    read.participant = cell("participant");
    // The flags for session and cell start true because a blank there is valid and means none,
    // while text that is no number turns them false. The seed's flag starts false: a blank seed is
    // refused.
    bool ok = true;
    if (!cell("session").isEmpty())
        read.session = cell("session").toInt(&ok);
    bool seedOk = false;
    read.seed = cell("seed").toULongLong(&seedOk);
    bool cellOk = true;
    if (!cell("counterbalance_cell").isEmpty())
        read.cell = cell("counterbalance_cell").toInt(&cellOk);
    // The values came from a file, so they are held to limits before they reach the options: a
    // session of 0 or 1000001 is refused, 1 and 1000000 pass.
    if (read.participant.isEmpty() || !ok || !seedOk || !cellOk || !participantProblem(read.participant).isEmpty() ||
        (read.session && (*read.session < 1 || *read.session > 1000000)) || (read.cell && *read.cell < 1)) {
        *error = QStringLiteral("%1:%2: the row names no participant, session, seed and cell that a session can have")
                     .arg(path, QString::number(read.rows.first().line));
        return false;
    }
    *session = std::move(read);
    return true;
}

namespace {

// The session is a parameter of its own because openResults() may have settled on 1 while the
// options still name none. The counterbalancing cell is left for the caller to set.
RunInfo runInfo(const Options &options, std::optional<int> session, const QDateTime &runStarted)
{
    RunInfo run;
    run.participant = options.participant;
    run.session = session;
    run.runStarted = runStarted;
    run.pxPerMm = options.pxPerMm;
    run.viewingDistanceMm = options.viewingDistanceMm;
    run.version = QStringLiteral(ZELQOR_VERSION);
    // A simulated run is recorded as such even when an observer's screen is asked for too.
    run.display = options.simulate   ? DisplayKind::Simulated
                  : options.observer ? DisplayKind::Observer
                                     : DisplayKind::Window;
    // Derived from the resume path, so prepareResume() has to set that path before it calls this.
    run.resumed = !options.resumePath.isEmpty();
    return run;
}

} // namespace

// Expects a design with no cell applied yet. It overwrites the options first, since the schedule
// and the run's description for the replay are built from them.
int prepareResume(const InterruptedSession &interrupted, const std::optional<StudyFile> &study, Options *options,
                  std::optional<Design> *design, std::optional<int> *cell, const StartOutput &out, bool *nothingLeft)
{
    const QString &path = interrupted.path;
    // The design is the plan that the recorded rows are compared with; without one there is
    // nothing to replay them against.
    if (!*design) {
        out.say(QStringLiteral("%1: only a session with a design can be resumed: give the study or the design it "
                               "began with")
                    .arg(path));
        return 2;
    }
    options->participant = interrupted.participant;
    options->session = interrupted.session;
    options->seed = interrupted.seed;
    options->resultsPath = path;
    options->resumePath = path;
    *cell = std::nullopt;
    // The recorded cell is used instead of a newly computed rank, so that the design is arranged
    // as it was when the rows were made.
    if (study && !study->counterbalance.isEmpty() && interrupted.cell) {
        *cell = interrupted.cell;
        applyCell(counterbalanceCell(study->scheme(), *interrupted.cell), &**design);
    }
    // The rows are replayed once here, against a loop that records nothing, so that a file that
    // does not fit is refused before anything is shown or written.
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(options->schedule, options->seed, options->trials);
    setup.run = runInfo(*options, options->session, QDateTime::currentDateTime());
    setup.run.counterbalanceCell = *cell;
    // A copy, because the caller still needs the design for the loop that really runs.
    setup.design = **design;
    setup.resumeRows = interrupted.rows;
    setup.resumePath = path;
    TrialLoop check(std::move(setup));
    check.begin();
    if (nothingLeft)
        *nothingLeft = check.isComplete();
    if (!check.resumeError().isEmpty()) {
        out.say(check.resumeError());
        return 2;
    }
    return 0;
}

// Options and design are taken by value: prepareResume() overwrites both, and this question must
// not change the caller's.
bool sessionHasNothingLeft(const QString &path, const std::optional<StudyFile> &study, Options options,
                           std::optional<Design> design)
{
    InterruptedSession interrupted;
    if (QString error; !readInterruptedSession(path, &interrupted, &error))
        return false;
    const StartOutput silent{[](const QString &) {}, [](const QString &) { return true; }, [](const QByteArray &) {}};
    std::optional<int> cell;
    // Stays false when prepareResume() turns the session down before the replay, as it does
    // without a design.
    bool nothingLeft = false;
    prepareResume(interrupted, study, &options, &design, &cell, silent, &nothingLeft);
    return nothingLeft;
}

int openResults(const Options &options, RunFiles *files, const StartOutput &out)
{
    // A participant's rows always name a session, the first one unless told otherwise; a resumed
    // session's rows name the one they go on with, or none.
    files->sessionNumber = options.session;
    if (!options.participant.isEmpty() && !files->sessionNumber && options.resumePath.isEmpty())
        files->sessionNumber = 1;
    files->resultsPath = options.resultsPath;
    if (files->resultsPath.isEmpty() && !options.participant.isEmpty()) {
        // The session number is set by now: a new session got one above, and a resume prepared by
        // prepareResume() brings its own results path and does not come here.
        files->resultsPath = defaultResultsPath(options.participant, *files->sessionNumber, files->runStarted);
        if (!QDir().mkpath(QFileInfo(files->resultsPath).path())) {
            out.say(QStringLiteral("cannot create the folder %1").arg(QFileInfo(files->resultsPath).path()));
            return 2;
        }
    }
    // With neither a path nor a participant the file stays unopened, which counts as success: the
    // run is simply not recorded.
    if (!files->resultsPath.isEmpty()) {
        QString error;
        if (!files->file.open(files->resultsPath, &error)) {
            out.say(QStringLiteral("cannot record to %1").arg(error));
            return 2;
        }
    }
    return 0;
}

SessionSetup sessionSetup(const Options &options, RunFiles &files, std::optional<Design> design,
                          std::optional<int> cell, const InterruptedSession *resumed)
{
    SessionSetup setup;
    // The schedule gets the seed from the options, which for a resume is the recorded one, so its
    // draws can repeat those of the interrupted session.
    setup.choice = std::make_unique<StartSchedule>(options.schedule, options.seed, options.trials);
    setup.run = runInfo(options, files.sessionNumber, files.runStarted);
    setup.run.counterbalanceCell = cell;
    if (!files.resultsPath.isEmpty())
        setup.results = &files.file;
    setup.trials = options.trials;
    setup.design = std::move(design);
    setup.keyRepeat = options.keyRepeat;
    setup.separationPx = options.separationPx;
    setup.itiMs = options.itiMs;
    setup.minBreakMs = options.minBreakMs;
    setup.exposureMs = options.exposureMs;
    if (resumed) {
        setup.resumeRows = resumed->rows;
        setup.resumePath = resumed->path;
    }
    return setup;
}

int reportUnwritten(const TrialLoop &session, const QString &startedWith, const StartOutput &out)
{
    // A path other than the one the run began with means that the loop moved its rows to a new
    // file.
    if (session.resultsPath() != startedWith)
        out.say(QStringLiteral("%1 was lost during the session; every row of this run is in %2")
                    .arg(startedWith, session.resultsPath()));
    const QList<QByteArray> unwritten = session.unwritten();
    if (unwritten.isEmpty())
        return 0;
    out.say(QStringLiteral("%1 row(s) could not be written to %2; here they are:")
                .arg(QString::number(unwritten.size()), session.resultsPath()));
    // The header goes in front so that the printed rows can stand as a results file of their own.
    QByteArray csv = resultsHeader();
    for (const QByteArray &row : unwritten)
        csv += row;
    out.rows(csv);
    return 1;
}

// Needs options.simulate to be set. The files are declared before the loop, so they are destroyed
// after it and the loop's pointer to the results file holds throughout.
int runSimulation(const Options &options, std::optional<Design> design, std::optional<int> cell,
                  const InterruptedSession *resumed, const StartOutput &out)
{
    RunFiles files;
    if (const int status = openResults(options, &files, out); status != 0)
        return status;
    TrialLoop loop(sessionSetup(options, files, std::move(design), cell, resumed));
    SimulatedRun run(loop, *options.simulate);
    if (!files.resultsPath.isEmpty())
        out.say(QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(files.resultsPath)));
    const int trials = run.run();
    out.say(
        QStringLiteral("seed %1: simulated %2 trial(s)").arg(QString::number(loop.seed()), QString::number(trials)));
    return reportUnwritten(loop, files.resultsPath, out);
}
