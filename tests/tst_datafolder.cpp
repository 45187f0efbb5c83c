// The data folder as the record of a study: results file names taken apart, an ID's next session
// and whether its sessions were completed, and counterbalancing cells handed out by the order in
// which participants start, all on temporary folders with files as the program writes them.
#include "session/counterbalance.h"
#include "session/datafolder.h"
#include "testsupport.h"

#include "record/results.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// One file of `rows` whole rows, as the program writes them; `torn` appends the first half of one
// more, as a crash in the middle of a write leaves it.
QByteArray resultsText(const QString &participant, int rows, bool torn = false)
{
    // The header is there even when `rows` is 0, which gives the file of a session that was cut
    // short before its first trial was stored.
    QByteArray text = resultsHeader();
    // One record is reused for the whole file. Only the trial number and its start time change
    // from row to row, since these tests look at how many rows a file holds and not at the
    // measurements.
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    r.startField = 1;
    r.startSize = 10;
    r.testSide = 30;
    r.inducingSide = 120;
    r.adjustedSize = 33;
    // A torn file takes one more turn than `rows`, and only that last turn has k > rows. With rows
    // 19 and torn set, trials 1 to 19 are whole lines and trial 20 is the half line, so a reader
    // must count 19.
    for (int k = 1; k <= rows + (torn ? 1 : 0); ++k) {
        r.trial = k;
        r.trialStarted = r.runStarted.addSecs(10 * k);
        const QByteArray line = r.line();
        text += k > rows ? line.left(line.size() / 2) : line;
    }
    return text;
}

} // namespace

// A file in the folder: its name and how many whole rows it holds (-1: not a results file).
struct FolderFile
{
    // Relative to the temporary folder, so it may name a file in a subfolder, such as
    // pilot/P01_3_20261216-090000.csv.
    QString name;
    // 0 means a header and nothing below it, which still is a results file. -1 makes history()
    // write a small CSV with other columns instead.
    int rows = 0;
    bool torn = false;
};
using FolderFiles = QList<FolderFile>;
// Makes the struct known to Qt's meta-type system, so that a list of it can be a column of the
// history table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FolderFile)

class TestDataFolder : public QObject
{
    Q_OBJECT
private slots:
    void fileNames_data();
    void fileNames();
    void history_data();
    void history();
    void cellsInTheOrderParticipantsStart_data();
    void cellsInTheOrderParticipantsStart();
};

// Qt Test calls this before fileNames() and runs that once for each row. Valid rows must all carry
// the stamp 20261216-090000, because fileNames() builds the name again from that fixed time. For
// refused names the last two columns are only fillers.
void TestDataFolder::fileNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("participant");
    QTest::addColumn<int>("session");
    QTest::newRow("plain") << "P01_1_20261216-090000.csv" << true << "P01" << 1;
    // An ID may hold underscores and digits, so the name has to be split from its end: the time
    // goes first, then 12 as the session, and lab_a_P_7 is what remains.
    QTest::newRow("ID with underscores") << "lab_a_P_7_12_20261216-090000.csv" << true << "lab_a_P_7" << 12;
    QTest::newRow("ID that is a number") << "7_3_20261216-090000.csv" << true << "7" << 3;
    QTest::newRow("ID in Japanese with a space") << "被験者 一_2_20261216-090000.csv" << true << "被験者 一" << 2;
    QTest::newRow("session 0") << "P01_0_20261216-090000.csv" << false << "" << 0;
    // Reading 01 as session 1 would break the round trip, since the name built for session 1 has a
    // plain 1 in it.
    QTest::newRow("session with a leading zero") << "P01_01_20261216-090000.csv" << false << "" << 0;
    QTest::newRow("no ID") << "_1_20261216-090000.csv" << false << "" << 0;
    QTest::newRow("time without seconds") << "P01_1_20261216-0900.csv" << false << "" << 0;
    QTest::newRow("another suffix") << "P01_1_20261216-090000.csv.bak" << false << "" << 0;
    QTest::newRow("no session") << "P01_20261216-090000.csv" << false << "" << 0;
}

void TestDataFolder::fileNames()
{
    QFETCH(QString, fileName);
    QFETCH(bool, valid);
    const std::optional<ResultsFileName> name = parseResultsFileName(fileName);
    QCOMPARE(name.has_value(), valid);
    // There is no value to look into for a refused name, so the test has to end before `name` is
    // dereferenced below.
    if (!valid)
        return;
    QFETCH(QString, participant);
    QFETCH(int, session);
    QCOMPARE(name->participant, participant);
    QCOMPARE(name->session, session);
    // The name the program gives a new file reads back as the same ID and session.
    const QDateTime at(QDate(2026, 12, 16), QTime(9, 0));
    // The folder /d need not exist: the path is only built and compared as text, and no file is
    // written.
    const QString path = sessionResultsPath(QStringLiteral("/d"), participant, session, at);
    QCOMPARE(path, QStringLiteral("/d/") + fileName);
    QCOMPARE(parseResultsFileName(QFileInfo(path).fileName()), name);
}

// Each row describes a folder and what it must say about P01. "completed" looks at all of the ID's
// sessions, "interrupted" only at the last one, so both can be true at once.
void TestDataFolder::history_data()
{
    QTest::addColumn<FolderFiles>("files");
    QTest::addColumn<QString>("participant");
    QTest::addColumn<qint64>("planned"); // 0: an open-ended session
    QTest::addColumn<int>("nextSession");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("lastFile");
    QTest::addColumn<int>("lastRows");
    const QString s1 = QStringLiteral("P01_1_20261216-090000.csv");
    const QString s2 = QStringLiteral("P01_2_20261217-090000.csv");
    QTest::newRow("new ID") << FolderFiles{} << "P01" << qint64(20) << 1 << false << false << "" << 0;
    QTest::newRow("one completed session")
        << FolderFiles{{s1, 20}} << "P01" << qint64(20) << 2 << true << false << s1 << 20;
    QTest::newRow("one session cut short")
        << FolderFiles{{s1, 7}} << "P01" << qint64(20) << 2 << false << true << s1 << 7;
    QTest::newRow("cut short before its first row")
        << FolderFiles{{s1, 0}} << "P01" << qint64(20) << 2 << false << true << s1 << 0;
    // 19 whole rows and half of the twentieth stay below the 20 planned, so the session counts as
    // interrupted.
    QTest::newRow("a torn last row does not count")
        << FolderFiles{{s1, 19, true}} << "P01" << qint64(20) << 2 << false << true << s1 << 19;
    QTest::newRow("completed, then the second cut short")
        << FolderFiles{{s1, 20}, {s2, 3}} << "P01" << qint64(20) << 3 << true << true << s2 << 3;
    QTest::newRow("cut short, then the second completed")
        << FolderFiles{{s1, 3}, {s2, 20}} << "P01" << qint64(20) << 3 << true << false << s2 << 20;
    // By name, P01_10 comes before P01_9 because '1' sorts before '9'. The session numbers must be
    // compared as numbers, which makes 10 the last session and 11 the next.
    QTest::newRow("session 10 comes after 9 though its name sorts first")
        << FolderFiles{{"P01_10_20261220-090000.csv", 20}, {"P01_9_20261219-090000.csv", 4}} << "P01" << qint64(20)
        << 11 << true << false << "P01_10_20261220-090000.csv" << 20;
    // Two files share session 1, so the time in the name decides: 10:00 is later than 09:00. The
    // last file has 5 rows and is interrupted, the earlier one with 20 still counts as completed,
    // and the next session is 2.
    QTest::newRow("the same session twice: the later one is the last")
        << FolderFiles{{"P01_1_20261216-100000.csv", 5}, {s1, 20}} << "P01" << qint64(20) << 2 << true << true
        << "P01_1_20261216-100000.csv" << 5;
    // Three near misses: another ID, an ID that merely begins with P01_, and one that differs only
    // in case. history() writes P01 into the rows of these files too, so it is the file name that
    // must decide whose session it is.
    QTest::newRow("other IDs do not count") << FolderFiles{{"P02_4_20261216-090000.csv", 20},
                                                           {"P01_x_3_20261216-090000.csv", 20},
                                                           {"p01_2_20261216-090000.csv", 20}}
                                            << "P01" << qint64(20) << 1 << false << false << "" << 0;
    QTest::newRow("pilot sessions do not count") << FolderFiles{{"pilot/P01_3_20261216-090000.csv", 20}} << "P01"
                                                 << qint64(20) << 1 << false << false << "" << 0;
    // Session 2 is taken, so the next one is 3 and no new file can reuse its number. The file has
    // no countable rows, yet it does not make the last session an interrupted one; history()
    // expects it among the problems instead.
    QTest::newRow("a file that is not results still takes its number")
        << FolderFiles{{s1, 20}, {s2, -1}} << "P01" << qint64(20) << 3 << true << false << s2 << 0;
    // With no planned count, a single row is enough to complete a session.
    QTest::newRow("open-ended: any row completes")
        << FolderFiles{{s1, 1}} << "P01" << qint64(0) << 2 << true << false << s1 << 1;
    QTest::newRow("more rows than planned is complete")
        << FolderFiles{{s1, 25}} << "P01" << qint64(20) << 2 << true << false << s1 << 25;
}

void TestDataFolder::history()
{
    QFETCH(FolderFiles, files);
    QFETCH(QString, participant);
    QFETCH(qint64, planned);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Made for every row of the table, because the pilot row writes a file into it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pilot")));
    int notResults = 0;
    for (const FolderFile &file : std::as_const(files)) {
        const QByteArray text =
            file.rows < 0 ? QByteArray("name,age\r\nx,3\r\n") : resultsText(participant, file.rows, file.torn);
        // The name is parsed only when `rows` is negative, and the result is dereferenced
        // unchecked, so a table row with -1 needs a valid results file name.
        notResults += file.rows < 0 && parseResultsFileName(file.name)->participant == participant;
        QVERIFY(writeFileBytes(dir.filePath(file.name), text));
    }
    const ParticipantHistory h = participantHistory(dir.path(), listResultsFiles(dir.path()), participant,
                                                    planned > 0 ? std::optional<qint64>(planned) : std::nullopt);
    QTEST(h.nextSession, "nextSession");
    QTEST(h.hasCompletedSession, "completed");
    QTEST(h.lastSessionInterrupted, "interrupted");
    QFETCH(QString, lastFile);
    // An empty name needs its own case: filePath() of an empty string gives the folder itself, not
    // an empty path.
    QCOMPARE(h.lastSessionPath, lastFile.isEmpty() ? QString() : dir.filePath(lastFile));
    QTEST(h.lastSessionRows, "lastRows");
    // Exactly one problem is expected for each of the ID's files that does not hold results, and
    // none for short or torn ones.
    QCOMPARE(h.problems.size(), qsizetype(notResults));
}

void TestDataFolder::cellsInTheOrderParticipantsStart_data()
{
    QTest::addColumn<QList<BalancedFactor>>("factors");
    QTest::addColumn<int>("conditions");
    using F = BalancedFactor;
    // The cell counts in the row names are at most 48, so the test's participants go through each
    // complete set at least once. With 24 cells each is used twice; with 10, eight are used five
    // times and two four times.
    QTest::newRow("test position: 2 cells") << QList<F>{F::TestPosition} << 4;
    QTest::newRow("position and start: 4 cells") << QList<F>{F::TestPosition, F::StartOrder} << 4;
    QTest::newRow("block order of 5: 10 cells") << QList<F>{F::BlockOrder} << 5;
    QTest::newRow("all three, 3 conditions: 24 cells") << QList<F>{F::TestPosition, F::StartOrder, F::BlockOrder} << 3;
}

// 48 participants start one after another, with second sessions of earlier ones and pilots in
// between; the folder alone decides each one's cell. A new participant gets the next cell, a
// returning one keeps its own, pilots change nothing, and after every participant the cells are
// used equally often to within one.
void TestDataFolder::cellsInTheOrderParticipantsStart()
{
    QFETCH(QList<BalancedFactor>, factors);
    QFETCH(int, conditions);
    const CounterbalanceScheme scheme{factors, conditions};
    const int cells = counterbalanceCells(scheme);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pilots = pilotFolder(dir.path());
    QVERIFY(QDir().mkpath(pilots));
    // A clock that moves on ten minutes after each round of writes, so the names carry the order
    // in which participants start.
    QDateTime now(QDate(2026, 12, 16), QTime(9, 0));
    QHash<QString, int> cellOf;
    QList<int> used(cells, 0);
    // 37 and 48 have no common factor, so the IDs built from k * 37 % 48 are 48 different ones:
    // S00, S37, S26, S15 and so on.
    for (int k = 0; k < 48; ++k) {
        // IDs that do not sort in the order they start.
        const QString id = QStringLiteral("S%1").arg((k * 37) % 48, 2, 10, QChar(u'0'));
        const QList<ResultsFileName> files = listResultsFiles(dir.path());
        // The ID has no file yet, so its rank is the number of participants who started before it,
        // beginning with 0 in the empty folder.
        QCOMPARE(participantRank(files, id), k);
        const int cell = cellForRank(scheme, participantRank(files, id)).number;
        cellOf.insert(id, cell);
        ++used[cell - 1];
        // Written only after the cell was chosen. From here on the file is what holds this
        // participant's place in the order.
        QVERIFY(writeFileBytes(sessionResultsPath(dir.path(), id, 1, now), resultsText(id, 2)));
        now = now.addSecs(600);
        const auto [low, high] = std::minmax_element(used.cbegin(), used.cend());
        QVERIFY2(*high - *low <= 1, qPrintable(QStringLiteral("after %1 participants the cells are used %2 to %3 times")
                                                   .arg(k + 1)
                                                   .arg(*low)
                                                   .arg(*high)));
        // An earlier participant comes back, and someone pilots under a new ID.
        if (k % 3 == 2) {
            const QString back = cellOf.keys()[k % cellOf.size()];
            const int session = participantHistory(dir.path(), files, back, 2).nextSession;
            QVERIFY(writeFileBytes(sessionResultsPath(dir.path(), back, session, now), resultsText(back, 1)));
            // If this file were counted as a participant, the next new ID would get rank k + 2
            // instead of k + 1 and the rank check at the top of the loop would fail.
            QVERIFY(writeFileBytes(sessionResultsPath(pilots, QStringLiteral("pilot%1").arg(k), 1, now),
                                   resultsText(QStringLiteral("pilot"), 2)));
            now = now.addSecs(600);
            // The folder is listed again so that the second file of `back` is in it. Its rank must
            // still come from its first start, or it would be given another cell.
            const QList<ResultsFileName> after = listResultsFiles(dir.path());
            QCOMPARE(cellForRank(scheme, participantRank(after, back)).number, cellOf.value(back));
        }
    }
    // The 16 returning sessions and 16 pilots written along the way add no participant.
    QCOMPARE(participantsInStartOrder(listResultsFiles(dir.path())).size(), 48);
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
