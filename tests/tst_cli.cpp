// The built program from the outside: help and version without a display, refusals before any
// window with one clear line each, the screen list, the default results path, a graceful end
// on SIGTERM, and a recording that survives SIGKILL.
#include "testsupport.h"

#include "record/csv.h"
#include "record/results.h"
#include "session/options.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// What one run of a child process left behind. A caller that expects 0, 1 or 2 can compare
// exitCode alone, because a crash or a time-out is never reported as one of those.
struct Run
{
    // Stays -1 unless the process ended by itself. QProcess gives no meaningful exit code after a
    // crash.
    int exitCode = -1;
    QString out;
    QString err;
};

// Builds the environment of a child from a kind of display. Only "offscreen" and "bad display" add
// something; any other string, such as "none" or an empty one, leaves the child with no display.
// The runtime folder is static, so all children of one test run share it and it outlives each of
// them.
QProcessEnvironment environment(const QString &kind)
{
    // A runtime folder of its own, so that Qt has nothing to warn about on standard error.
    static QTemporaryDir runtime;
    // Qt expects the runtime folder to be open to its owner alone (mode 0700) and warns otherwise.
    // Such a warning would break the tests that compare standard error with an exact text.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // The tests may themselves run inside a desktop session or with a platform forced on them.
    // Unless all three variables go, the cases without a display would inherit a working one and
    // open a window.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (kind == u"offscreen")
        env.insert("QT_QPA_PLATFORM", "offscreen");
    else if (kind == u"bad display")
        env.insert("DISPLAY", ":9999");
    return env;
}

// Runs the built program to its end and collects both streams. The env argument is a kind for
// environment(), not a list of variables. The call blocks for up to 20 seconds, so it suits only
// runs that end by themselves; tests that must signal a living process drive QProcess directly.
Run runProgram(const QStringList &args, const QString &env, const QString &workDir = {})
{
    QProcess p;
    p.setProcessEnvironment(environment(env));
    // With a working folder set, relative names in args such as "d.csv" and the default data
    // folder lie in the test's temporary folder. Without one, the child inherits the folder of the
    // test program.
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(ZELQOR_PROGRAM), args);
    Run run;
    if (!p.waitForFinished(20000)) {
        // The second wait lets the killed child be reaped before p is destroyed, as QProcess
        // complains when it is destroyed with a process still running. The exit code stays -1, so
        // the caller's comparison fails and the text in err can explain it.
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("(still running after 20 s)");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

// Qt Test finds the private slots through the meta-object and calls each in turn; a slot with a
// twin ending in _data runs once for every row that twin adds. Tests that touch files make their
// own QTemporaryDir, so no test depends on what another recorded.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void simulatedObserverRunsTheDesign();
    void checkPrintsThePlanWithoutAWindow();
    void studyGivesEachParticipantTheNextCell();
    void resumeGoesOnInTheSameFile_data();
    void resumeGoesOnInTheSameFile();
    void closedStandardErrorLosesNoRow();
    void helpVersionAndNoDisplay_data();
    void helpVersionAndNoDisplay();
    void parsing_data();
    void parsing();
    void instructionsFile_data();
    void instructionsFile();
    void argumentsMustBeUtf8_data();
    void argumentsMustBeUtf8();
    void refusals_data();
    void refusals();
    void listScreens();
    void participantRecordsUnderData();
    void survivesSigkillAfterThreeTrials();
};

void TestCli::simulatedObserverRunsTheDesign()
{
    // Every method of a design answered by a model observer, with no display at all: the rows are
    // those of a session, the same for the same seed, and the answers follow the model.
    QTemporaryDir dir;
    const QString design = QStringLiteral(ZELQOR_SOURCE_DIR "/docs/design-forced-choice.csv");
    // Runs differ only in file name and seed, so any difference between two files comes from the
    // seed. The empty kind gives no display.
    auto simulate = [&](const QString &name, const QString &seed) {
        return runProgram({"--simulate", "33,3,0.02", "--design", design, "--blocks", "2", "--seed", seed, "--results",
                           dir.filePath(name)},
                          QString());
    };
    const Run first = simulate("a.csv", "7");
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.err.contains(QStringLiteral("seed 7")), qPrintable(first.err));
    QCOMPARE(simulate("b.csv", "7").exitCode, 0);
    QCOMPARE(simulate("c.csv", "8").exitCode, 0);
    // Reduces a results file to its answers, one colon-joined string per row, starting at 1 to
    // pass over the header. Columns that tell one run from another, such as run_started, must stay
    // out, or two runs with the same seed could never compare equal.
    auto answers = [&](const QString &name) {
        const QList<CsvRecord> rows = readRecords(dir.filePath(name));
        QStringList cells;
        for (qsizetype k = 1; k < rows.size(); ++k)
            cells << QStringList{cellOf(rows, k, "condition"), cellOf(rows, k, "comparison_size"),
                                 cellOf(rows, k, "comparison_larger"), cellOf(rows, k, "adjusted_size"),
                                 cellOf(rows, k, "track")}
                         .join(u':');
        return cells;
    };
    const QStringList a = answers("a.csv");
    QCOMPARE(answers("b.csv"), a);
    QVERIFY(answers("c.csv") != a);
    // 2 blocks of 4 adjustment, 6 × 4 constant, 2 × 15 staircase and 20 quest trials.
    QCOMPARE(a.size(), 2 * (4 + 24 + 30 + 20));
    const QList<CsvRecord> rows = readRecords(dir.filePath("a.csv"));
    int larger = 0, far = 0, largerFar = 0;
    for (qsizetype k = 1; k < rows.size(); ++k) {
        QCOMPARE(cellOf(rows, k, "display"), QStringLiteral("simulated"));
        const QString method = cellOf(rows, k, "method");
        if (method == u"adjustment") {
            // Settled near the model's PSE, from the start by single steps.
            const int adjusted = cellOf(rows, k, "adjusted_size").toInt();
            QVERIFY2(std::abs(adjusted - 33) <= 15, qPrintable(cellOf(rows, k, "adjusted_size")));
            const int start = cellOf(rows, k, "start_size").toInt();
            QCOMPARE(cellOf(rows, k, "steps_up").toInt() - cellOf(rows, k, "steps_down").toInt(), adjusted - start);
            continue;
        }
        // What remains are the forced-choice rows, which hold a yes or no about the comparison
        // instead of an adjusted size.
        const int side = cellOf(rows, k, "comparison_size").toInt();
        const bool yes = cellOf(rows, k, "comparison_larger") == u"1";
        larger += yes;
        // The model's SD is 3, so 6 is two SDs. Closer to the PSE the answers are truly mixed and
        // would say nothing about whether the model is followed.
        if (std::abs(side - 33) >= 6) {
            ++far;
            // Counts the answers that agree with the side: "larger" at 40 and "not larger" at 26
            // both count, "larger" at 26 does not.
            largerFar += yes == (side > 33);
        }
    }
    // Two SDs or more from the PSE the model answers by the side nearly always (lapse 2 %).
    QVERIFY2(far > 20 && largerFar >= far * 0.85, qPrintable(QStringLiteral("%1 of %2").arg(largerFar).arg(far)));
    // Guards against a model that never answers "larger": if the far trials all lay below the PSE,
    // such a model would pass the check above.
    QVERIFY(larger > 0);
}

// The expected totals follow from the design: 3 repeats of near and 2 of far make 5 trials per
// block, and 3 blocks with 2 practice trials make 3 × 5 + 2 = 17.
void TestCli::checkPrintsThePlanWithoutAWindow()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("d.csv"),
                           "condition,test_side,inducing_side,start_1,start_2,repeats,"
                           "test_position\nnear,30,120,10,60,3,left\nfar,30,60,10,60,2,right\n"));
    // No display is needed: the offscreen platform is not even asked for.
    const Run run =
        runProgram({"--design", "d.csv", "--blocks", "3", "--practice", "2", "--check"}, QString(), dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("trials: 5 per block, 17 in all")), qPrintable(run.out));
    // The condition far puts the test on the right, which only the observer's display can show. A
    // check reports that as advice and still exits with 0, whereas refusals() expects a real run
    // of such a design to be refused.
    QVERIFY(run.out.contains(QStringLiteral("run it with --observer")));
    QVERIFY(!QFileInfo::exists(dir.filePath("data")));
    // A design that cannot be read makes the check fail with 2, and the message names the file
    // just as it was given, relative to the working folder.
    const Run bad = runProgram({"--design", "missing.csv", "--check"}, QString(), dir.path());
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(bad.err.startsWith(QStringLiteral("zelqor: missing.csv:")), qPrintable(bad.err));
}

void TestCli::studyGivesEachParticipantTheNextCell()
{
    // A study balancing the test's position and the order of the starting sizes over participants:
    // each new participant, in the order they start, takes the next of its four cells, and a
    // returning one keeps theirs, recorded in every row with its effect on the figures.
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), "condition,test_side,inducing_side,start_1,start_2,repeats\n"
                                                  "i120,30,120,10,60,2\n"));
    QVERIFY(writeFileBytes(dir.filePath("s.ini"), "name = cells\ndesign = d.csv\ndisplay = observer\n"
                                                  "counterbalance = test_position, start_order\n"));
    QStringList seen;
    // The order matters: cells go out in the order of arrival, so a participant added or moved
    // here shifts the expected cells of those who follow. The second B comes last to show that a
    // returning participant takes no new cell.
    for (const char *participant : {"A", "B", "C", "D", "E", "B"}) {
        const Run run =
            runProgram({"--study", "s.ini", "--participant", participant, "--simulate", "30,2"}, QString(), dir.path());
        QCOMPARE(run.exitCode, 0);
        QTest::qWait(1100); // the next participant starts in a later second: file names order them
        // The underscore ends the participant's ID, so the pattern cannot pick up a longer ID that
        // begins the same way. QDir sorts by name, so for B's second session last() is the file of
        // session 2.
        const QStringList files = QDir(dir.filePath("data")).entryList({QStringLiteral("%1_*.csv").arg(participant)});
        QVERIFY(!files.isEmpty());
        const QList<CsvRecord> rows = readRecords(dir.filePath("data/" + files.last()));
        // The header and the two repeats of the one condition; the study file asks for neither
        // more blocks nor practice.
        QCOMPARE(rows.size(), 3);
        // Participant and session stand together, so "B2:2:right" is B's session 2 in cell 2. The
        // start order is not in the string; cells 1 and 3 both show left and are told apart by
        // their number.
        seen << QStringLiteral("%1%2:%3:%4")
                    .arg(participant, cellOf(rows, 1, "session"), cellOf(rows, 1, "counterbalance_cell"),
                         cellOf(rows, 1, "test_position"));
    }
    // Cells 1 to 4 by the first factor fastest (test left, right) and then the start order; the
    // fifth participant begins the scheme again; B's second session keeps B's cell.
    QCOMPARE(seen, (QStringList{"A1:1:left", "B1:2:right", "C1:3:left", "D1:4:right", "E1:1:left", "B2:2:right"}));
}

// The full session is 7 rows: 1 practice trial, then 3 blocks of 2. Keeping 1 cuts right after
// practice; keeping 4 leaves practice, the first block and half of the second. A row with an error
// text expects a refusal and an untouched file.
void TestCli::resumeGoesOnInTheSameFile_data()
{
    QTest::addColumn<int>("kept");          // rows of the first run left in the file
    QTest::addColumn<QString>("edit");      // COLUMN=VALUE on the kept rows' second row; empty: none
    QTest::addColumn<QByteArray>("design"); // the design file when resumed; empty: as it was
    QTest::addColumn<QString>("error");     // what the refusal of FILE says; empty: it goes on
    QTest::newRow("cut after a practice trial") << 1 << QString() << QByteArray() << QString();
    QTest::newRow("cut inside the second block") << 4 << QString() << QByteArray() << QString();
    QTest::newRow("an edited row") << 5 << "condition=a" << QByteArray()
                                   << ":3: condition is 'a' where the plan has 'b'";
    // Only condition b changes, from 90 to 100. The kept rows were recorded with 90, so going on
    // would mix two designs in one file.
    QTest::newRow("a changed design file") << 5 << QString()
                                           << QByteArray("condition,test_side,inducing_side,start_1,start_2,repeats\n"
                                                         "a,30,60,10,60,2\nb,30,100,10,60,2\nc,30,120,10,60,2\n")
                                           << ": inducing_side is '90' where the plan has '100'";
    QTest::newRow("a complete session") << 7 << QString() << QByteArray() << ": the session has all its 7 trials";
}

void TestCli::resumeGoesOnInTheSameFile()
{
    // A study whose blocks follow the participant's row of the Williams square, run for its second
    // participant, cut short and resumed: the same file gets the rest of the plan, in the cell's
    // block order, the new rows marked resumed; a file that does not fit is refused and kept.
    QFETCH(int, kept);
    QFETCH(QString, edit);
    QFETCH(QByteArray, design);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), "condition,test_side,inducing_side,start_1,start_2,repeats\n"
                                                  "a,30,60,10,60,2\nb,30,90,10,60,2\nc,30,120,10,60,2\n"));
    QVERIFY(writeFileBytes(dir.filePath("s.ini"),
                           "design = d.csv\nblocks = 1\npractice = 1\ncounterbalance = block_order\n"));
    // Participant A is run only to use up cell 1, so that B gets cell 2, whose block order differs
    // from the order in the design file. The wait puts the later resumed run at a different start
    // time, which the run_started check needs.
    for (const char *participant : {"A", "B"}) {
        QCOMPARE(
            runProgram({"--study", "s.ini", "--participant", participant, "--simulate", "30,2"}, QString(), dir.path())
                .exitCode,
            0);
        QTest::qWait(1100);
    }
    const QStringList files = QDir(dir.filePath("data")).entryList({QStringLiteral("B_*.csv")});
    QCOMPARE(files.size(), 1);
    const QString path = dir.filePath("data/" + files.first());
    const QList<CsvRecord> whole = readRecords(path);
    QCOMPARE(whole.size(), 1 + 1 + 6); // 1 practice, then 3 blocks of 2 trials, one condition each
    // One more than kept, because the first record is the header.
    QList<CsvRecord> cut = whole.mid(0, 1 + kept);
    if (!edit.isEmpty()) {
        const qsizetype at = cut.first().fields.indexOf(edit.section(u'=', 0, 0));
        // Index 2 is the second row after the header, so a data row with an edit must keep at
        // least 2 rows. The text before the equals sign picks the column by its header name and
        // the rest becomes the new value.
        cut[2].fields[at] = edit.section(u'=', 1);
    }
    // The cut file is written anew from its records and its bytes are held on to, so that after a
    // refusal the file can be compared byte for byte.
    QByteArray bytes;
    for (const CsvRecord &r : std::as_const(cut))
        bytes += csvRecord(r.fields);
    QVERIFY(writeFileBytes(path, bytes));
    if (!design.isEmpty())
        QVERIFY(writeFileBytes(dir.filePath("d.csv"), design));

    // No --participant is given: the results file alone has to lead the program back to B, the
    // session, the cell and the seed.
    const Run resumed = runProgram({"--study", "s.ini", "--resume", path, "--simulate", "30,2"}, QString(), dir.path());
    const QList<CsvRecord> after = readRecords(path);
    if (!error.isEmpty()) {
        QCOMPARE(resumed.exitCode, 2);
        // The expected text starts with its own colon, with or without a line number. For the
        // edited row the whole message begins "zelqor: PATH:3: condition is 'a'".
        QVERIFY2(resumed.err.startsWith(QStringLiteral("zelqor: ") + path + u':') && resumed.err.contains(error),
                 qPrintable(resumed.err));
        QCOMPARE(readFileBytes(path), bytes);
        return;
    }
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
    QCOMPARE(after.size(), whole.size());
    // Participant B has cell 2, row 1 2 0 of the square: the blocks run b, c, a.
    for (qsizetype k = 1; k < after.size(); ++k) {
        // These columns must match the uninterrupted run row by row, including the rows recorded
        // after the cut. Seed and start_field show that the resumed run rebuilds the same plan
        // instead of drawing a new one.
        for (const char *column : {"participant", "session", "trial", "seed", "condition", "block", "start_field",
                                   "counterbalance_cell", "practice"})
            QCOMPARE(cellOf(after, k, column), cellOf(whole, k, column));
        // With 4 rows kept, rows 1 to 4 say 0 and rows 5 to 7 say 1. In the same way run_started
        // may equal the first run's only in the kept rows, which shows that resuming does not
        // rewrite them.
        QCOMPARE(cellOf(after, k, "resumed"), k > kept ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(cellOf(after, k, "run_started") == cellOf(whole, k, "run_started"), k <= kept);
    }
    QStringList blocks;
    // Row 1 is practice, so the blocks are the pairs 2 and 3, 4 and 5, 6 and 7. Each entry holds
    // the block number and both conditions, so "1bb" also proves that the block was not mixed.
    for (qsizetype k = 2; k < after.size(); k += 2)
        blocks << cellOf(after, k, "block") + cellOf(after, k, "condition") + cellOf(after, k + 1, "condition");
    QCOMPARE(blocks, (QStringList{"1bb", "2cc", "3aa"}));
    QCOMPARE(cellOf(after, 1, "counterbalance_cell"), QStringLiteral("2"));
}

void TestCli::closedStandardErrorLosesNoRow()
{
    // Standard error into a pipe whose reader has gone (a pager quit, `| head -1`): every message
    // after the first fails, and the session still runs to its end with every row.
    QTemporaryDir dir;
    const QString design = QStringLiteral(ZELQOR_SOURCE_DIR "/docs/design-forced-choice.csv");
    QProcess shell;
    shell.setProcessEnvironment(environment(QString()));
    // The order of the redirections matters: standard error goes to the pipe first and only then
    // is standard output discarded. The other way round both would be discarded and no write would
    // fail. head leaves after one byte, which closes the reading end.
    shell.start(QStringLiteral("/bin/sh"),
                {"-c", QStringLiteral("'%1' --simulate 33,3 --design '%2' --seed 4 --results '%3' 2>&1 >/dev/null | "
                                      "head -c 1 >/dev/null; exit ${PIPESTATUS:-0}")
                           .arg(QStringLiteral(ZELQOR_PROGRAM), design, dir.filePath("r.csv"))});
    QVERIFY(shell.waitForFinished(20000));
    // One block of the design is 4 + 24 + 30 + 20 = 78 trials, plus the header. The verdict is the
    // number of rows in the file; the shell's exit status is not looked at.
    QCOMPARE(readRecords(dir.filePath("r.csv")).size(), 1 + 78);
}

// An empty outStart or errStart means that the stream must be empty, not that anything goes. Help
// and version exit with 0 and a missing display with 1, apart from the 2 that refusals() expects.
void TestCli::helpVersionAndNoDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outStart");
    QTest::addColumn<QString>("errStart");
    QTest::newRow("--help without a display") << QStringList{"--help"} << "none" << 0 << "Usage: zelqor [options]"
                                              << "";
    QTest::newRow("-h without a display") << QStringList{"-h"} << "none" << 0 << "Usage: zelqor [options]"
                                          << "";
    QTest::newRow("--version without a display") << QStringList{"--version"} << "none" << 0 << "zelqor 1."
                                                 << "";
    QTest::newRow("-v without a display") << QStringList{"-v"} << "none" << 0 << "zelqor 1."
                                          << "";
    QTest::newRow("no display at all") << QStringList{} << "none" << 1 << ""
                                       << "zelqor: no display";
    QTest::newRow("a display that cannot be opened") << QStringList{} << "bad display" << 1 << ""
                                                     << "zelqor: no display";
}

void TestCli::helpVersionAndNoDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(int, exitCode);
    QFETCH(QString, outStart);
    QFETCH(QString, errStart);
    const Run run = runProgram(args, env);
    QCOMPARE(run.exitCode, exitCode);
    // Every string starts with the empty string, so the empty case needs its own test or stray
    // output would pass unnoticed.
    QVERIFY2(outStart.isEmpty() ? run.out.isEmpty() : run.out.startsWith(outStart), qPrintable(run.out));
    if (errStart.isEmpty()) {
        QCOMPARE(run.err, QString());
    } else {
        QVERIFY2(run.err.startsWith(errStart), qPrintable(run.err));
        QCOMPARE(run.err.count(u'\n'), 1); // one line, and it says what to do
        QVERIFY(run.err.contains(QStringLiteral("set DISPLAY")));
    }
    // The table only checks how the version line begins. Here the whole output must be the name,
    // three numbers and one line end.
    if (args == QStringList{"--version"})
        QVERIFY(QRegularExpression(QStringLiteral("^zelqor \\d+\\.\\d+\\.\\d+\n$")).match(run.out).hasMatch());
}

// Each row must exit with 2 and give exactly this first line. setup is empty for nothing prepared,
// "other header", "locked", or "design:" followed by the content of d.csv, and refusals() has to
// know every form used here.
void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("setup"); // what results.csv in the working folder is before the run
    QTest::addColumn<QString>("line");  // the first line on standard error

    const QString notOurs = QStringLiteral("zelqor: cannot record to results.csv: the file's header is not this "
                                           "program's results header");
    QTest::newRow("header mismatch") << QStringList{"--results", "results.csv"} << "other header" << notOurs;
    QTest::newRow("locked by a running program") << QStringList{"--results", "results.csv"} << "locked"
                                                 << "zelqor: cannot record to results.csv: in use by another running "
                                                    "program";
    QTest::newRow("missing folder") << QStringList{"--results", "no/such/results.csv"} << ""
                                    << "zelqor: cannot record to no/such/results.csv: No such file or directory";
    const QString designHeader = QStringLiteral("condition,test_side,inducing_side,start_1,start_2,repeats");
    QTest::newRow("a bad design: its line, and nothing recorded")
        << QStringList{"--design", "d.csv", "--participant", "P"} << "design:" + designHeader + "\na,30,60,10,60,0\n"
        << "zelqor: d.csv:2: repeats '0' is not a whole number from 1 to 1000";
    QTest::newRow("the test on the right is for the observer's display")
        << QStringList{"--design", "d.csv", "--participant", "P"}
        << "design:" + designHeader + ",test_position\na,30,60,10,60,2,right\n"
        << "zelqor: d.csv: condition 'a' puts the test figure on the right, which only the observer's display can "
           "show (add --observer)";
    QTest::newRow("--screen 9") << QStringList{"--screen", "9"} << ""
                                << "zelqor: --screen: no screen '9' (see --list-screens)";
    // A missing file reads as zelqor-summary says it (tst_summarytool: "missing.csv: no such file").
    QTest::newRow("a missing design") << QStringList{"--design", "missing.csv", "--check"} << ""
                                      << "zelqor: missing.csv: no such file";
    QTest::newRow("a design in a missing folder") << QStringList{"--design", "no/such/d.csv", "--check"} << ""
                                                  << "zelqor: no/such/d.csv: no such file";
    QTest::newRow("a missing study") << QStringList{"--study", "missing.ini", "--participant", "P"} << ""
                                     << "zelqor: missing.ini: no such file";
}

// These cases go to the parser directly, so no process is started and the expected texts lack the
// "zelqor: " that the program puts in front. Many values lie just outside a limit, so moving a
// limit means changing both the value and the text here.
void TestCli::parsing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line"); // the one-line error

    QTest::newRow("ID with a path separator")
        << QStringList{"--participant", "a/b"} << "--participant: the ID holds a path separator";
    QTest::newRow("empty ID") << QStringList{"--participant", ""} << "--participant: the ID is empty";
    QTest::newRow("ID with a control character")
        << QStringList{"--participant", "a\tb"} << "--participant: the ID holds a control character";
    QTest::newRow("bad number") << QStringList{"--px-per-mm", "3,7"}
                                << "--px-per-mm: '3,7' is not a decimal from 0.5 to 100";
    QTest::newRow("zero distance") << QStringList{"--viewing-distance-mm", "0"}
                                   << "--viewing-distance-mm: '0' is not a decimal from 50 to 100000";
    QTest::newRow("session 0") << QStringList{"--session", "0"}
                               << "--session: '0' is not a whole number from 1 to 1000000";
    QTest::newRow("--trials 0") << QStringList{"--trials", "0"}
                                << "--trials: '0' is not a whole number from 1 to 1000000";
    // The user's value is put into a message that is itself filled in by placeholders. If the
    // insertions ran one after another, the %2 in the value would be replaced by a limit of the
    // range.
    QTest::newRow("a value that looks like a placeholder") << QStringList{"--trials", "%2x"}
                                                           << "--trials: '%2x' is not a whole number from 1 "
                                                              "to 1000000";
    QTest::newRow("--schedule other") << QStringList{"--schedule", "other"}
                                      << "--schedule: 'other' is neither random nor balanced";
    // The value begins with a dash but must still be taken as the value of --seed and fail on its
    // range, not be read as another option.
    QTest::newRow("--seed -1") << QStringList{"--seed", "-1"}
                               << "--seed: '-1' is not a whole number from 0 to 18446744073709551615";
    // This is 2 to the power 64, one more than the largest 64-bit seed, so a conversion that wraps
    // round to 0 would show up here.
    QTest::newRow("--seed past 64 bits")
        << QStringList{"--seed", "18446744073709551616"}
        << "--seed: '18446744073709551616' is not a whole number from 0 to 18446744073709551615";
    QTest::newRow("--key-repeat 300") << QStringList{"--key-repeat", "300"}
                                      << "--key-repeat: '300' is not DELAY,INTERVAL in milliseconds from 1 "
                                         "to 60000";
    QTest::newRow("unknown option") << QStringList{"--colour"} << "unknown option 'colour'";
    QTest::newRow("option given twice") << QStringList{"--trials", "3", "--trials", "4"}
                                        << "option --trials is given more than once";
    QTest::newRow("stray argument") << QStringList{"results.csv"} << "unexpected argument 'results.csv'";
    QTest::newRow("calibration below the accepted range")
        << QStringList{"--px-per-mm", "0.4"} << "--px-per-mm: '0.4' is not a decimal from 0.5 to 100";
    // The value is greater than zero, so a mere test for a positive number would accept it; the
    // lower limit of 0.5 has to reject it.
    QTest::newRow("the smallest double is no calibration")
        << QStringList{"--px-per-mm", "4.9e-324"} << "--px-per-mm: '4.9e-324' is not a decimal from 0.5 to 100";
    QTest::newRow("observer figures that would overlap") << QStringList{"--observer", "--separation-px", "399"}
                                                         << "--separation-px: '399' is not a whole number from 400 "
                                                            "to 100000";
    QTest::newRow("an observer option without --observer")
        << QStringList{"--iti-ms", "300"} << "--iti-ms is for the observer's display: add --observer";
    // --observer is given so that the range is what fails. Without it the same option is refused
    // for the missing --observer, as in the case before.
    QTest::newRow("a blank interval past a minute")
        << QStringList{"--observer", "--iti-ms", "60001"} << "--iti-ms: '60001' is not a whole number from 0 to 60000";
    QTest::newRow("a design decides the number of trials")
        << QStringList{"--design", "d.csv", "--trials", "5"}
        << "--trials and --design do not go together: the design decides the trials";
    QTest::newRow("a design decides the starts") << QStringList{"--design", "d.csv", "--schedule", "balanced"}
                                                 << "--schedule and --design do not go together: the design decides "
                                                    "the trials";
    QTest::newRow("blocks without a design")
        << QStringList{"--blocks", "3"} << "--blocks is for a design: add --design FILE";
    QTest::newRow("no blocks") << QStringList{"--design", "d.csv", "--blocks", "0"}
                               << "--blocks: '0' is not a whole number from 1 to 1000";
    QTest::newRow("a calibration is no session") << QStringList{"--calibrate", "--results", "r.csv"}
                                                 << "--calibrate takes only --screen and --viewing-distance-mm, not "
                                                    "--results";
    QTest::newRow("a language it does not speak")
        << QStringList{"--language", "de"} << "--language: 'de' is neither ja nor en";
    QTest::newRow("distance past 100 m") << QStringList{"--viewing-distance-mm", "100001"}
                                         << "--viewing-distance-mm: '100001' is not a decimal from 50 to 100000";
}

void TestCli::parsing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    // The program's name is put in front because the parser expects a full argument list, in which
    // the first entry is not an option.
    const CommandLine command = parseCommandLine(QStringList{"zelqor"} + args, QStringLiteral("1.0.0"));
    // Compared as int so that a failure prints both values.
    QCOMPARE(int(command.action), int(CommandAction::Error));
    QCOMPARE(command.text, line);
}

void TestCli::instructionsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // How a file is read is the small-file read's (tst_smallfile); here what the instructions add:
    // the limit, UTF-8, the byte order mark and the option's name before an error.
    QTest::addColumn<QString>("kind");   // "file", "missing"
    QTest::addColumn<QString>("result"); // the text read, or the end of the error
    QTest::newRow("UTF-8 text, BOM and trailing line end dropped")
        << QByteArray("\xef\xbb\xbf<b>Press</b> Space\n") << "file"
        << "<b>Press</b> Space";
    // The limit itself is allowed: 65536 bytes are read and 65537 are refused. The pair pins the
    // comparison down to one byte.
    QTest::newRow("exactly 64 KiB") << QByteArray(65536, 'a') << "file" << QString(65536, u'a');
    QTest::newRow("one byte over 64 KiB") << QByteArray(65537, 'a') << "file"
                                          << "larger than 64 KiB";
    QTest::newRow("Latin-1, not UTF-8") << QByteArray("caf\xe9") << "file"
                                        << "not UTF-8 text";
    QTest::newRow("missing") << QByteArray() << "missing"
                             << "no such file";
}

void TestCli::instructionsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, result);
    QTemporaryDir dir;
    const QString path = dir.filePath("instruction.txt");
    if (kind == u"file")
        QVERIFY(writeFileBytes(path, content));
    QString text, error;
    // Either branch checks only the text that goes with the outcome; the comparison at the end
    // checks that the outcome was the right one.
    const bool read = loadInstructions(path, &text, &error);
    if (read)
        QCOMPARE(text, result);
    else
        QVERIFY2(error.startsWith("--instructions: " + path + ": ") && error.endsWith(result), qPrintable(error));
    // Whether reading should succeed is derived from the result column. A new row that is meant to
    // be read must therefore not have a text beginning with "larger" or "not UTF-8".
    QCOMPARE(read, kind == u"file" && !result.startsWith(u"larger") && !result.startsWith(u"not UTF-8"));
}

void TestCli::argumentsMustBeUtf8_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ASCII") << QByteArray("P01") << true;
    QTest::newRow("Japanese in UTF-8") << QByteArray("被験者01") << true;
    // The bytes 0xFE and 0xFF occur nowhere in valid UTF-8, so no neighbouring bytes can make them
    // acceptable.
    QTest::newRow("a stray byte 0xFE") << QByteArray("P\xfe") << false;
    QTest::newRow("a stray byte 0xFF") << QByteArray("P\xff") << false;
    QTest::newRow("Latin-1 é") << QByteArray("r\xe9.csv") << false;
    // The first two of the three bytes of 被. Every byte is valid in its place, and only the
    // missing third one makes the argument wrong.
    QTest::newRow("a cut UTF-8 sequence") << QByteArray("\xe8\xa2") << false;
}

void TestCli::argumentsMustBeUtf8()
{
    QFETCH(QByteArray, argument);
    QFETCH(bool, accepted);
    // The array borrows the bytes of argument, which stays alive to the end of the test. The
    // tested value is entry 2, counted from the program's name as 0, and the error text uses the
    // same count.
    const char *argv[] = {"zelqor", "--participant", argument.constData()};
    QStringList decoded;
    QString error;
    QCOMPARE(decodeArguments(3, argv, &decoded, &error), accepted);
    if (accepted)
        QCOMPARE(decoded.last().toUtf8(), argument);
    else
        QVERIFY2(error.startsWith(QStringLiteral("argument 2 is not UTF-8 text")), qPrintable(error));

    // The program itself refuses before anything else, whatever its locale.
    if (!accepted && argument == "P\xfe") {
        // QProcess takes its arguments as QString, which cannot carry a lone invalid byte, so the
        // shell makes it: octal 376 is 0xFE. The program's path arrives as $0, and exec puts the
        // program in the shell's place, so the exit code read below is the program's own.
        QProcess p;
        p.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        p.start(QStringLiteral("/bin/sh"),
                {"-c", R"sh(exec "$0" --participant "$(printf 'P\376')")sh", ZELQOR_PROGRAM});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("zelqor: argument 2 is not UTF-8 text")), qPrintable(err));
    }
}

void TestCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, setup);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString results = dir.filePath("results.csv");
    // Declared outside the branches so that the lock taken in the "locked" case lasts until the
    // test ends. Closed any earlier, the file would be free when the program tries it.
    ResultsFile held;
    if (setup == u"other header") {
        QVERIFY(writeFileBytes(results, "a,b\r\n"));
    } else if (setup == u"locked") {
        QString error;
        QVERIFY(held.open(results, &error));
    } else if (setup.startsWith(u"design:")) {
        // 7 is the length of "design:"; the rest of the string is the file's content as it stands.
        QVERIFY(writeFileBytes(dir.filePath("d.csv"), setup.mid(7).toUtf8()));
    }
    // Taken after the preparation and compared after the run, so a refusal that writes even one
    // byte to the results file is noticed.
    const QByteArray before = readFileBytes(results);

    // A working platform is given on purpose, so that none of these refusals can be confused with
    // the one for a missing display.
    const Run run = runProgram(args, QStringLiteral("offscreen"), dir.path());
    QCOMPARE(run.exitCode, 2);
    // Only the first line is fixed; further lines may follow it on standard error.
    QCOMPARE(run.err.section(u'\n', 0, 0), line);
    QCOMPARE(run.out, QString());
    QCOMPARE(readFileBytes(results), before);
    QVERIFY(!QDir(dir.filePath("data")).exists());
}

void TestCli::listScreens()
{
    // Listing the screens records nothing, even with a participant given.
    QTemporaryDir dir;
    const Run run = runProgram({"--list-screens", "--participant", "P"}, QStringLiteral("offscreen"), dir.path());
    QCOMPARE(run.exitCode, 0);
    // The program ran in this folder, so a data folder or results file made for participant P
    // would appear here.
    QCOMPARE(dirEntries(dir.path()), QStringList{});
    // In the geometry the plus sign separates the parts and a minus may follow it: 800x600+-800+0
    // is a screen to the left of the origin.
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), qPrintable(run.err));
    // index, name, geometry, device pixel ratio, the reported physical size
    QVERIFY2(
        QRegularExpression(QStringLiteral("^0\t\\S+\t\\d+x\\d+\\+-?\\d+\\+-?\\d+\tdpr [0-9.]+\t[0-9.]+ x [0-9.]+ mm "
                                          "\\(as reported\\)$"))
            .match(lines.first())
            .hasMatch(),
        qPrintable(lines.first()));
}

void TestCli::participantRecordsUnderData()
{
    // Started for a participant, the program records under data/ and says where; a SIGTERM
    // closes the window as its button does, so the trial in progress is written.
    QTemporaryDir dir;
    QProcess p;
    p.setProcessEnvironment(environment(QStringLiteral("offscreen")));
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(ZELQOR_PROGRAM), {"--participant", QStringLiteral("被験者7"), "--seed", "99"});
    QVERIFY(p.waitForStarted());
    // waitForReadyRead() watches the current read channel, which is standard output by default;
    // the messages awaited here come on standard error.
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    // The output may arrive in pieces, so it is gathered until the phrase is complete or 15
    // seconds have passed. Once the program says where it records, the file can be looked for and
    // the signal sent.
    while (!err.contains("recording to") && timer.elapsed() < 15000) {
        p.waitForReadyRead(500);
        err += p.readAllStandardError();
    }
    QVERIFY2(err.contains("zelqor: seed 99\n"), err.constData());
    const QStringList files = QDir(dir.filePath("data")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // Participant, session and start time to the second. The session is 1 because the folder holds
    // no earlier recording.
    QVERIFY2(QRegularExpression(QStringLiteral("^被験者7_1_\\d{8}-\\d{6}\\.csv$")).match(files[0]).hasMatch(),
             qPrintable(files[0]));
    // On Unix this sends SIGTERM. A process that left the signal to its default action would be
    // reported as CrashExit, so the NormalExit below shows that the program handled it.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QList<CsvRecord> rows = readRecords(dir.filePath("data/" + files[0]));
    // The header and the one trial that was in progress. Its ended_by is close, the value that
    // sets it apart from a trial ended by going on to the next.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(cellOf(rows, 1, "participant"), QStringLiteral("被験者7"));
    QCOMPARE(cellOf(rows, 1, "session"), QStringLiteral("1"));
    QCOMPARE(cellOf(rows, 1, "ended_by"), QStringLiteral("close"));
    QCOMPARE(cellOf(rows, 1, "seed"), QStringLiteral("99"));
}

void TestCli::survivesSigkillAfterThreeTrials()
{
    QTemporaryDir dir;
    const QString results = dir.filePath("results.csv");
    QProcess p;
    p.setProcessEnvironment(environment(QStringLiteral("offscreen")));
    // The helper program gets the results path and the number of trials, and prints "ready" when
    // it may be killed. Killing it before that would test an unknown number of rows.
    p.start(QStringLiteral(RECORD_PROBE), {results, "3"});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains("ready\n") && timer.elapsed() < 15000) {
        p.waitForReadyRead(500);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.contains("ready\n"), p.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished(10000));
    // Proves that the signal ended the process and not an ordinary exit. SIGKILL cannot be
    // handled, so no closing code ran and the file holds only what had been written before.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);

    const QByteArray bytes = readFileBytes(results);
    QVERIFY(bytes.startsWith(resultsHeader()));
    // A row cut off in the middle would lack its line end, so this and the field count below rule
    // out a half-written last row.
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<CsvRecord> rows = readRecords(results);
    QCOMPARE(rows.size(), 4); // the header and exactly three complete rows
    for (int k = 1; k <= 3; ++k) {
        QCOMPARE(rows[k].fields.size(), resultsColumns().size());
        QCOMPARE(cellOf(rows, k, "trial"), QString::number(k));
        QCOMPARE(cellOf(rows, k, "ended_by"), QStringLiteral("next"));
    }
}

// The test itself needs no display, only a core application for QProcess and the timers. The
// programs it starts get their platform from environment().
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
