// The results file's columns are one table in the program: the header, every row and the reader
// follow it. What lives outside the program (the manual's table of columns, the script that makes
// the worked study, the study's files) is held to it here.
#include "record/results.h"
#include "testsupport.h"

#include "record/csv.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kSource = QStringLiteral(ZELQOR_SOURCE_DIR);

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void headersGrowAtTheirEnd();
    void rowHasACellForEveryColumn();
    void manualListsEveryColumnOnce();
    void exampleFilesUseAKnownHeader();
};

void TestSchema::headersGrowAtTheirEnd()
{
    const QList<QStringList> &headers = resultsHeaders();
    QVERIFY(headers.size() >= 2);
    for (qsizetype k = 1; k < headers.size(); ++k) {
        QVERIFY(headers[k].size() > headers[k - 1].size());
        QCOMPARE(headers[k].mid(0, headers[k - 1].size()), headers[k - 1]);
    }
    QCOMPARE(resultsColumns(), headers.last());
    QCOMPARE(QSet<QString>(resultsColumns().begin(), resultsColumns().end()).size(), resultsColumns().size());
    QCOMPARE(resultsHeader(), csvRecord(resultsColumns()));
}

void TestSchema::rowHasACellForEveryColumn()
{
    TrialRecord r;
    r.participant = QStringLiteral("P");
    r.adjustedSize = 35;
    r.testSide = 30;
    const QStringList cells = r.fields();
    QCOMPARE(cells.size(), resultsColumns().size());
    QCOMPARE(cells[resultsColumns().indexOf(QStringLiteral("participant"))], QStringLiteral("P"));
    QCOMPARE(cells[resultsColumns().indexOf(QStringLiteral("difference"))], QStringLiteral("5"));
}

void TestSchema::manualListsEveryColumnOnce()
{
    // The README's table of the results file's columns: each row names one or more columns in
    // backquotes in its first cell.
    const QString readme = QString::fromUtf8(readFileBytes(kSource + QStringLiteral("/README.md")));
    const qsizetype at = readme.indexOf(QStringLiteral("| column | meaning |"));
    QVERIFY2(at >= 0, "the README has no table of columns");
    QStringList documented;
    const QStringList lines = readme.mid(at).split(u'\n');
    for (qsizetype k = 2; k < lines.size() && lines[k].startsWith(u'|'); ++k) {
        const QString firstCell = lines[k].section(u'|', 1, 1);
        QRegularExpressionMatchIterator names =
            QRegularExpression(QStringLiteral("`([a-z_0-9]+)`")).globalMatch(firstCell);
        while (names.hasNext())
            documented << names.next().captured(1);
    }
    QStringList columns = resultsColumns();
    std::sort(columns.begin(), columns.end());
    std::sort(documented.begin(), documented.end());
    QCOMPARE(documented, columns);
}

void TestSchema::exampleFilesUseAKnownHeader()
{
    // The script that makes the worked study names its columns itself.
    const QString script = QString::fromUtf8(readFileBytes(kSource + QStringLiteral("/scripts/make-study-example.py")));
    const QRegularExpressionMatch list = QRegularExpression(QStringLiteral("COLUMNS = \\[([^\\]]*)\\]")).match(script);
    QVERIFY(list.hasMatch());
    QStringList scripted;
    QRegularExpressionMatchIterator names =
        QRegularExpression(QStringLiteral("\"([a-z_0-9]+)\"")).globalMatch(list.captured(1));
    while (names.hasNext())
        scripted << names.next().captured(1);
    QVERIFY2(resultsHeaders().contains(scripted), qPrintable(scripted.join(u',')));

    const QDir study(kSource + QStringLiteral("/docs/study"));
    const QStringList files = study.entryList({QStringLiteral("*.csv")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        const QList<CsvRecord> records = readRecords(study.filePath(name));
        QVERIFY2(!records.isEmpty() && resultsHeaders().contains(records.first().fields), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
