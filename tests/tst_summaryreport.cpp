// The Markdown report: APA's numbers, the ANOVA's sentence with and without a sphericity
// correction taken from the table's cells, and tables in Markdown.
#include "summaryfixtures.h"

#include "analysis/summaryreport.h"

#include <QTest>

// Feeds hand-made numbers and tables to the report's formatting functions and checks the text that
// comes out. Each data function fills rows that Qt Test hands one at a time to the slot of the
// same name. The two sentence tests build a one-table ReportInput, run reportMarkdown() on it and
// look for their sentence anywhere in the result, so wording elsewhere in the report may change
// freely. The number and table tests compare complete strings. The tests share no state and can
// run in any order.
class TestSummaryReport : public QObject
{
    Q_OBJECT
private slots:
    void apaNumbers_data();
    void apaNumbers();
    void anovaSentence_data();
    void anovaSentence();
    void approachSentence_data();
    void approachSentence();
    void markdown();
};

void TestSummaryReport::apaNumbers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // To three decimals 0.000999 would round to .001, so the comparison with the limit has to come
    // before rounding.
    QTest::newRow("p below .001") << "p" << 0.000999 << "p < .001";
    QTest::newRow("p of a double's underflow") << "p" << 0.0 << "p < .001";
    // The limit itself belongs to the exact form: p < .001 is strict.
    QTest::newRow("p exactly .001") << "p" << 0.001 << "p = .001";
    QTest::newRow("p rounded to three decimals") << "p" << 0.04349 << "p = .043";
    // Rounded, 0.9996 would read 1.000, which no p is reported as; it becomes a bound instead.
    QTest::newRow("p near 1") << "p" << 0.9996 << "p > .999";
    QTest::newRow("eta squared without its zero") << "proportion" << 0.6349 << ".63";
    // A negative number carries U+2212, the minus sign, not the ASCII hyphen.
    QTest::newRow("a negative proportion") << "proportion" << -0.25 << "\u2212.25";
    QTest::newRow("a proportion of 1") << "proportion" << 1.0 << "1.00";
    QTest::newRow("whole df") << "df" << 12.0 << "12";
    // Fractional dfs keep three significant digits: 2.1428 gives 2.14, and 12.857 gives 12.9.
    QTest::newRow("corrected df, three digits") << "df" << 2.1428 << "2.14";
    QTest::newRow("corrected df above 10") << "df" << 12.857 << "12.9";
}

void TestSummaryReport::apaNumbers()
{
    QFETCH(QString, kind);
    QFETCH(double, value);
    QFETCH(QString, text);
    // A kind other than "p" or "df" falls through to apaProportion(), so a misspelt kind in a row
    // would be tested as a proportion.
    QCOMPARE(kind == u"p" ? apaP(value) : kind == u"df" ? apaDf(value) : apaProportion(value), text);
}

namespace {

// An ANOVA table of one effect as statisticsTables() writes it, numbers in full.
StatisticsTables anovaOf(const QStringList &cells)
{
    SummaryTable table;
    // The cells are matched to these names by position alone: each row of anovaSentence_data()
    // needs sixteen, in this order, with "" for a value that was not computed.
    table.columns =
        QStringList{"test_side", "session", "effect",     "n",          "df_num", "df_den", "F",         "p",
                    "ges",       "pes",     "epsilon_gg", "epsilon_hf", "p_gg",   "p_hf",   "mauchly_w", "mauchly_p"};
    table.textColumns = QList<bool>(table.columns.size(), false);
    table.rows << cells;
    StatisticsTables tables;
    tables.tables << StatisticsTable{"ANOVA", "anova", table};
    return tables;
}

} // namespace

void TestSummaryReport::anovaSentence_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("sentence");

    // Mauchly's p below .05: both dfs times ε_GG (4 · 0.5357 = 2.14, 24 · 0.5357 = 12.9), p_GG.
    QTest::newRow("sphericity violated: corrected")
        << QStringList{"30",   "1",     "inducing_side", "7",    "4",     "24",    "78.7",  "1e-13",
                       "0.63", "0.929", "0.5357",        "0.61", "4e-08", "1e-08", "0.021", "0.004"}
        << "A repeated-measures ANOVA of the PSE showed an effect of the inducing side, F(2.14, 12.9) = 78.70, p < "
           ".001, η²G = .63 (Greenhouse–Geisser corrected, ε = .54; Mauchly's W = .02, p = .004).";
    // Mauchly's p of .77 is above .05, so the dfs stay whole and p comes from the p column: 0.0824
    // gives .082, where p_gg would have given .090.
    QTest::newRow("sphericity kept: uncorrected, Mauchly said")
        << QStringList{"30",  "1",   "inducing_side", "7",    "2",    "12",     "3.1", "0.0824",
                       "0.1", "0.3", "0.91",          "1.08", "0.09", "0.0824", "0.9", "0.77"}
        << "A repeated-measures ANOVA of the PSE showed no significant effect of the inducing side, F(2, 12) = 3.10, p "
           "= .082, η²G = .10 (Mauchly's test: W = .90, p = .770; no correction).";
    // Empty epsilon and Mauchly cells with df_num above 1 mean that no correction was possible;
    // the sentence keeps the plain dfs and says so.
    QTest::newRow("too few participants for a test of sphericity")
        << QStringList{"30",        "1",      "inducing_side", "4", "4", "12", "54.75",
                       "1.315e-07", "0.8251", "0.948",         "",  "",  "",   "",
                       "",          ""}
        << "A repeated-measures ANOVA of the PSE showed an effect of the inducing side, F(4, 12) = 54.75, p < .001, "
           "η²G "
           "= .83 (too few participants for Mauchly's test or a sphericity correction).";
    // Mauchly's cells are empty here too, but with df_num 1 sphericity cannot be violated, so no
    // remark in brackets follows the effect size.
    QTest::newRow("one degree of freedom needs no correction")
        << QStringList{"30", "1", "test_position", "7",      "1", "6", "9.5", "0.0216", "0.2", "0.61",
                       "1",  "1", "0.0216",        "0.0216", "",  ""}
        << "A repeated-measures ANOVA of the PSE showed an effect of the test position, F(1, 6) = 9.50, p = .022, η²G "
           "= .20.";
}

void TestSummaryReport::anovaSentence()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, sentence);
    ReportInput input;
    // The rest of the input keeps its defaults, so reportMarkdown() must cope with a report that
    // has nothing but this table.
    input.statisticsFull = anovaOf(cells);
    const QString report = reportMarkdown(input);
    QVERIFY2(report.contains(sentence), qPrintable(report));
}

void TestSummaryReport::approachSentence_data()
{
    QTest::addColumn<QStringList>("differences"); // one condition each
    QTest::addColumn<QStringList>("ps");          // "" where there is no test
    QTest::addColumn<QString>("sentence");
    // The count takes p below .05: 0.01 counts and 0.2 does not, hence 1 of 2.
    QTest::newRow("all above, tested") << QStringList{"1.58", "2.5"} << QStringList{"0.01", "0.2"}
                                       << "ended 1.58 to 2.50 px above those from the smallest, per condition (1 of "
                                          "2 conditions p < .05 by a one-sample t-test)";
    QTest::newRow("one participant: below, no test")
        << QStringList{"-0.5"} << QStringList{""}
        << "ended 0.50 px below those from the smallest, per condition (too few participants for a test)";
    // When all differences are negative the word "below" replaces the sign, and the range runs by
    // size: -2 and -0.25 give 0.25 to 2.00.
    QTest::newRow("all below") << QStringList{"-2", "-0.25"} << QStringList{"0.03", "0.04"}
                               << "ended 0.25 to 2.00 px below those from the smallest, per condition (2 of 2 "
                                  "conditions p < .05 by a one-sample t-test)";
    // With mixed signs neither word fits the whole range, so the signs stay and the text explains
    // them.
    QTest::newRow("both ways") << QStringList{"-1", "3"} << QStringList{"0.5", "0.001"}
                               << "ended −1.00 to 3.00 px above (negative: below) those from the smallest";
}

void TestSummaryReport::approachSentence()
{
    QFETCH(QStringList, differences);
    QFETCH(QStringList, ps);
    QFETCH(QString, sentence);
    SummaryTable table;
    table.columns = QStringList{"condition", "difference", "p"};
    table.textColumns = {true, false, false};
    // Row k takes its p from ps[k], so both lists of a data row must be equally long.
    for (qsizetype k = 0; k < differences.size(); ++k)
        table.rows << QStringList{QStringLiteral("c%1").arg(k), differences[k], ps[k]};
    ReportInput input;
    input.statisticsFull.tables << StatisticsTable{"approach", "approach", table};
    const QString report = reportMarkdown(input);
    QVERIFY2(report.contains(sentence), qPrintable(report));
    // A sentence expected to say "below" must not come with a plain "px above those" elsewhere.
    // The mixed case passes because a bracket stands between "above" and "those".
    QVERIFY(!report.contains(QStringLiteral("px above those")) || !sentence.contains(u"below"));
}

void TestSummaryReport::markdown()
{
    SummaryTable table;
    table.columns = QStringList{"condition", "pse", "direction"};
    table.textColumns = {true, false, true};
    // Marks direction as a column for the CSV alone: its header and its cells "up" and "all" must
    // be missing from the Markdown.
    table.csvOnly = {false, false, true};
    table.rows << QStringList{"a|b", "33.50", "up"} << QStringList{"", "", "all"};
    // The printed columns only, text to the left, numbers to the right; a | in a cell escaped and
    // an empty cell kept as a cell.
    QCOMPARE(markdownTable(table), QStringLiteral("|condition|pse|\n|:--|--:|\n|a\\|b|33.50|\n| | |\n"));
}

QTEST_MAIN(TestSummaryReport)
#include "tst_summaryreport.moc"
