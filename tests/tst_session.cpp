// The order of a session without any display: event sequences in, what the session says and
// the rows it writes out. A file-size limit makes writes fail as on a full disk.
#include "session/session.h"
#include "testsupport.h"

#include "session/csv.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

class ListedChoice : public StartChoice
{
public:
    explicit ListedChoice(QList<int> choices) : m_choices(std::move(choices)) {}
    void seed() override { ++seeds; }
    int next() override { return m_choices.isEmpty() ? 0 : m_choices.takeFirst(); }
    std::uint64_t seedValue() const override { return 99; }
    int seeds = 0;

private:
    QList<int> m_choices;
};

class SteppedClock : public Clock
{
public:
    qint64 monotonicMs() const override { return ms; }
    QDateTime now() const override
    {
        return QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::OffsetFromUTC, 9 * 3600).addMSecs(ms);
    }
    qint64 ms = 0;
};

QList<CsvRecord> records(const QString &path)
{
    QList<CsvRecord> out;
    int line = 0;
    QString error;
    if (!parseCsv(readFileBytes(path), &out, &line, &error))
        qWarning("%s:%d: %s", qPrintable(path), line, qPrintable(error));
    return out;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void beginSeedsOnce();
};

void TestSession::sequences_data()
{
    QTest::addColumn<int>("trials"); // 0: open-ended
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QList<int>>("choices");
    // Events, space-separated: @MS sets the clock; S starts a trial from the field the session
    // names; c notes a change; u/d a step; e an edit; N ends by next with size 35; C by close;
    // X ends by next with no integer; F makes the file refuse every byte; f lets it take them.
    QTest::addColumn<QString>("events");
    // What the session said, one token per event that says something: S gives the start field;
    // N, X and C give W (written), F (failed, kept) or - (nothing to write); a trailing ! marks
    // the session complete.
    QTest::addColumn<QString>("said");
    // The rows in the file after the header: trial:start_field:ended_by:adjusted_size:steps_up
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("unwritten");

    QTest::newRow("open-ended: next, next, close")
        << 0 << true << QList<int>{1, 0, 1} << "S u u N S d N S C"
        << "S2 W S1 W S2 W" << QStringList{"1:2:next:35:2", "2:1:next:35:0", "3:2:close:35:0"} << 0;
    QTest::newRow("planned: complete after the last next, close writes nothing more")
        << 2 << true << QList<int>{0, 1} << "S N S N C"
        << "S1 W S2 W! -!" << QStringList{"1:1:next:35:0", "2:2:next:35:0"} << 0;
    QTest::newRow("ending twice records once") << 0 << true << QList<int>{0} << "S N N C"
                                               << "S1 W - -" << QStringList{"1:1:next:35:0"} << 0;
    QTest::newRow("a failed write keeps the row and writes it first next time")
        << 0 << true << QList<int>{0, 1, 0} << "S N F S N f S N"
        << "S1 W S2 F S1 W" << QStringList{"1:1:next:35:0", "2:2:next:35:0", "3:1:next:35:0"} << 0;
    QTest::newRow("rows still unwritten at close stay with the session")
        << 0 << true << QList<int>{0, 1} << "S N F S N S C"
        << "S1 W S2 F S1 F" << QStringList{"1:1:next:35:0"} << 2;
    QTest::newRow("no integer in the field leaves the size empty") << 0 << true << QList<int>{0} << "S X"
                                                                   << "S1 W" << QStringList{"1:1:next::0"} << 0;
    QTest::newRow("not recording: trials go on, nothing is written") << 2 << false << QList<int>{1, 1} << "S N S N"
                                                                     << "S2 - S2 -!" << QStringList{} << 0;
}

void TestSession::sequences()
{
    QFETCH(int, trials);
    QFETCH(bool, recording);
    QFETCH(QList<int>, choices);
    QFETCH(QString, events);
    QFETCH(QString, said);
    QFETCH(QStringList, rows);
    QFETCH(int, unwritten);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ResultsFile file;
    QString error;
    QVERIFY2(file.open(path, &error), qPrintable(error));
    const qint64 headerSize = QFileInfo(path).size();

    auto clock = std::make_unique<SteppedClock>();
    SteppedClock *time = clock.get();
    Session::Setup setup;
    setup.choice = std::make_unique<ListedChoice>(choices);
    setup.clock = std::move(clock);
    setup.run.participant = QStringLiteral("P");
    setup.results = recording ? &file : nullptr;
    if (trials > 0)
        setup.trials = trials;
    Session session(std::move(setup));
    session.begin();

    std::unique_ptr<FileSizeLimit> full;
    QStringList tokens;
    auto ended = [&](const Session::Ended &e) {
        const char *w = e.write == Session::Write::Written ? "W" : e.write == Session::Write::Failed ? "F" : "-";
        tokens << QString::fromLatin1(w) + (session.isComplete() ? QStringLiteral("!") : QString());
    };
    for (const QString &event : events.split(u' ')) {
        if (event.startsWith(u'@')) {
            time->ms = event.mid(1).toLongLong();
        } else if (event == u"S") {
            const int field = session.nextStartField();
            tokens << QStringLiteral("S%1").arg(field);
            session.trialStarted(field, field == 1 ? 10 : 60, 30, 120, 1.0);
        } else if (event == u"c") {
            session.noteChange();
        } else if (event == u"u" || event == u"d") {
            session.noteChange();
            session.noteStep(event == u"u" ? +1 : -1);
        } else if (event == u"e") {
            session.noteEdit();
        } else if (event == u"N" || event == u"X" || event == u"C") {
            ended(session.endTrial(event == u"C" ? EndedBy::Close : EndedBy::Next,
                                   event == u"X" ? std::nullopt : std::optional<std::int32_t>(35)));
        } else if (event == u"F") {
            full = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(QFileInfo(path).size()));
            QVERIFY(full->ok());
        } else if (event == u"f") {
            full.reset();
        } else {
            QFAIL(qPrintable("unknown event " + event));
        }
    }
    full.reset();
    QCOMPARE(tokens.join(u' '), said);

    const QList<CsvRecord> written = records(path);
    QVERIFY(!written.isEmpty());
    const QStringList &columns = written.first().fields;
    auto cell = [&columns](const CsvRecord &r, const char *name) {
        return r.fields.value(columns.indexOf(QLatin1String(name)));
    };
    QStringList got;
    for (qsizetype k = 1; k < written.size(); ++k)
        got << QStringList{cell(written[k], "trial"), cell(written[k], "start_field"), cell(written[k], "ended_by"),
                           cell(written[k], "adjusted_size"), cell(written[k], "steps_up")}
                   .join(u':');
    QCOMPARE(got, rows);
    QCOMPARE(session.unwritten().size(), unwritten);
    if (!recording)
        QCOMPARE(QFileInfo(path).size(), headerSize);
}

void TestSession::beginSeedsOnce()
{
    auto choice = std::make_unique<ListedChoice>(QList<int>{});
    ListedChoice *seen = choice.get();
    Session::Setup setup;
    setup.choice = std::move(choice);
    Session session(std::move(setup));
    QCOMPARE(seen->seeds, 0);
    session.begin();
    QCOMPARE(seen->seeds, 1);
    QCOMPARE(session.seed(), std::uint64_t{99});
    QVERIFY(!session.records());
    QVERIFY(session.resultsPath().isEmpty());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
