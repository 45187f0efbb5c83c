// The design file: bad files refused with the line and what is wrong, what a good file may look
// like, and its forced-choice columns (a file mixing every method read whole, each method's own
// columns refused with the line and what is wrong).
#include "record/design.h"

#include <QTest>

// Apart from the documented example, which is read from disk, the tests pass bytes to
// parseDesign() under the name d.csv. Error messages are compared as whole strings, so the file
// name, the line number and the wording are all part of what is checked, and rewording a message
// means changing its row here.
class TestDesign : public QObject
{
    Q_OBJECT
private slots:
    void everyMethodInOneFile();
    void theDocumentedExampleReads();
    void badForcedChoiceRows_data();
    void badForcedChoiceRows();
    void badDesigns_data();
    void badDesigns();
};

void TestDesign::everyMethodInOneFile()
{
    // One header serves all methods: each row has eleven fields and leaves empty those its method
    // does not use. An empty method, as in the first row, means adjustment. The second start may
    // be the smaller one, as in st2 with 45 and 15.
    const QByteArray text = "condition,method,test_side,inducing_side,start_1,start_2,repeats,levels,steps,reversals,"
                            "lapse\r\n"
                            "adj,,30,120,10,60,4,,,,\r\n"
                            "adj2,adjustment,30,90,12,58,2,,,,\r\n"
                            "cs,constant,30,120,,,3,33 24  27 30 36,,,\r\n"
                            "st,staircase,30,120,20,40,10,,4 2 1,8,\r\n"
                            "st2,staircase,30,60,45,15,6,,2,,\r\n"
                            "qp,quest,30,120,,,20,10:60,,,0.05\r\n"
                            "qd,quest,30,150,,,20,1:201,,,\r\n";
    QList<Condition> c;
    QString error;
    // The parser's own message becomes the failure text, so a refused file shows at once which
    // line it stumbled on.
    QVERIFY2(parseDesign(QStringLiteral("d.csv"), text, &c, &error), qPrintable(error));
    QCOMPARE(c.size(), 7);
    QCOMPARE(c[0].method, Method::Adjustment);
    QCOMPARE(c[0].firstStart, 10);
    QCOMPARE(c[0].secondStart, 60);
    QCOMPARE(c[1].method, Method::Adjustment);
    QCOMPARE(c[2].method, Method::Constant);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping,
    // and the commas in the list would split it into several macro arguments.
    QCOMPARE(c[2].levels, (QList<std::int32_t>{33, 24, 27, 30, 36})); // the file's order, runs of spaces
    QCOMPARE(c[2].repeats, 3);
    QCOMPARE(c[3].method, Method::Staircase);
    QCOMPARE(c[3].firstStart, 20);
    QCOMPARE(c[3].secondStart, 40);
    QCOMPARE(c[3].steps, (QList<std::int32_t>{4, 2, 1}));
    // The expected value is written as an optional so that both sides have the same type. An empty
    // field gives no value at all, as st2 shows, and not 0.
    QCOMPARE(c[3].reversals, std::optional<int>(8));
    QCOMPARE(c[4].steps, (QList<std::int32_t>{2}));
    QCOMPARE(c[4].reversals, std::nullopt);
    QCOMPARE(c[5].method, Method::Quest);
    QCOMPARE(c[5].questMin, 10);
    QCOMPARE(c[5].questMax, 60);
    QCOMPARE(c[5].lapse, 0.05);
    QCOMPARE(c[6].questMin, 1);
    // 201 - 1 is 200, the widest range accepted. The refused rows hold the other side of this
    // limit, 10:211 with a span of 201.
    QCOMPARE(c[6].questMax, 201);
    QCOMPARE(c[6].lapse, 0.02); // the default
}

void TestDesign::theDocumentedExampleReads()
{
    QList<Condition> c;
    QString error;
    // The path comes in as a macro from outside this source and must be a string literal, since
    // QStringLiteral accepts nothing else.
    QVERIFY2(readDesignFile(QStringLiteral(ZELQOR_FORCED_CHOICE_EXAMPLE), &c, &error), qPrintable(error));
    // The checks below go by position: adjustment, then the conditions with levels, with steps and
    // with a quest range. Reordering or adding conditions in the example file means changing them
    // too.
    QCOMPARE(c.size(), 4);
    QCOMPARE(c[0].method, Method::Adjustment);
    QCOMPARE(c[1].levels.size(), 6);
    QCOMPARE(c[2].steps, (QList<std::int32_t>{4, 2, 1}));
    QCOMPARE(c[3].questMax, 60);
}

void TestDesign::badForcedChoiceRows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    const QByteArray header = "condition,method,test_side,inducing_side,start_1,start_2,repeats,levels,steps,reversals,"
                              "lapse\n"
                              "ok,,30,120,10,60,2,,,,\n";
    struct Row
    {
        const char *name;
        // The bad line alone, without its line end, which is added when the table is built.
        const char *row;
        // The message without its "d.csv:3: " prefix, which is the same for all of these rows and
        // is added below.
        const char *error;
    };
    // Each row breaks one rule and keeps its other fields right, so the expected message does not
    // hang on the order of the checks. All have eleven fields, or the field count would be refused
    // first; that is why "24,27" is quoted. A filled column that the method does not use is an
    // error as well, not something to ignore.
    const Row rows[] = {
        {"an unknown method", "x,adjust,30,120,10,60,2,,,,",
         "method 'adjust' is none of adjustment, constant, staircase, quest"},
        {"a method in capitals", "x,Constant,30,120,,,2,24 30,,,",
         "method 'Constant' is none of adjustment, constant, staircase, quest"},
        {"constant: no levels", "x,constant,30,120,,,2,,,,", "levels '' is not 2 to 50 sides separated by spaces"},
        {"constant: one level", "x,constant,30,120,,,2,30,,,", "levels '30' is not 2 to 50 sides separated by spaces"},
        {"constant: a level twice", "x,constant,30,120,,,2,24 27 24,,,", "levels '24 27 24' holds the side 24 twice"},
        {"constant: a level 0", "x,constant,30,120,,,2,0 27,,,",
         "levels '0 27': '0' is not a whole number from 1 to 100000"},
        {"constant: a fraction", "x,constant,30,120,,,2,24 27.5,,,",
         "levels '24 27.5': '27.5' is not a whole number from 1 to 100000"},
        {"constant: levels split by commas", "x,constant,30,120,,,2,\"24,27\",,,",
         "levels '24,27': '24,27' is not a whole number from 1 to 100000"},
        {"constant: a level past 100000", "x,constant,30,120,,,2,24 100001,,,",
         "levels '24 100001': '100001' is not a whole number from 1 to 100000"},
        {"constant: a quest range", "x,constant,30,120,,,2,10:60,,,",
         "levels '10:60': '10:60' is not a whole number from 1 to 100000"},
        {"constant: a start given", "x,constant,30,120,10,,2,24 30,,,",
         "start_1 '10' is not used by a constant condition (leave it empty)"},
        {"constant: steps given", "x,constant,30,120,,,2,24 30,4,,",
         "steps '4' is not used by a constant condition (leave it empty)"},
        {"staircase: no steps", "x,staircase,30,120,10,60,2,,,,",
         "steps '' is not 1 to 20 step sizes separated by spaces"},
        {"staircase: a step 0", "x,staircase,30,120,10,60,2,,4 0,,",
         "steps '4 0': '0' is not a whole number from 1 to 100000"},
        {"staircase: a start left empty", "x,staircase,30,120,10,,2,,4 2,,",
         "start_2 '' is not a whole number from 1 to 100000"},
        {"staircase: reversals 0", "x,staircase,30,120,10,60,2,,4 2,0,",
         "reversals '0' is not a whole number from 1 to 1000"},
        {"staircase: levels given", "x,staircase,30,120,10,60,2,24 30,4 2,,",
         "levels '24 30' is not used by a staircase condition (leave it empty)"},
        {"staircase: a lapse given", "x,staircase,30,120,10,60,2,,4 2,,0.02",
         "lapse '0.02' is not used by a staircase condition (leave it empty)"},
        {"quest: no range", "x,quest,30,120,,,2,,,,",
         "levels '' is not MIN:MAX, two whole numbers from 1 to 100000 with MIN below MAX"},
        {"quest: a list of sides", "x,quest,30,120,,,2,10 60,,,",
         "levels '10 60' is not MIN:MAX, two whole numbers from 1 to 100000 with MIN below MAX"},
        {"quest: MIN above MAX", "x,quest,30,120,,,2,60:10,,,",
         "levels '60:10' is not MIN:MAX, two whole numbers from 1 to 100000 with MIN below MAX"},
        {"quest: MIN equal to MAX", "x,quest,30,120,,,2,30:30,,,",
         "levels '30:30' is not MIN:MAX, two whole numbers from 1 to 100000 with MIN below MAX"},
        {"quest: MIN 0", "x,quest,30,120,,,2,0:60,,,",
         "levels '0:60' is not MIN:MAX, two whole numbers from 1 to 100000 with MIN below MAX"},
        {"quest: a span of 201 sides", "x,quest,30,120,,,2,10:211,,,",
         "levels '10:211': MAX - MIN is 201, more than 200"},
        {"quest: a lapse above 0.1", "x,quest,30,120,,,2,10:60,,,0.11", "lapse '0.11' is not a number from 0 to 0.1"},
        {"quest: a negative lapse", "x,quest,30,120,,,2,10:60,,,-0.01", "lapse '-0.01' is not a number from 0 to 0.1"},
        {"quest: a lapse in exponent form", "x,quest,30,120,,,2,10:60,,,1e-2",
         "lapse '1e-2' is not a number from 0 to 0.1"},
        {"quest: a start given", "x,quest,30,120,,60,2,10:60,,,",
         "start_2 '60' is not used by a quest condition (leave it empty)"},
        {"quest: reversals given", "x,quest,30,120,,,2,10:60,,5,",
         "reversals '5' is not used by a quest condition (leave it empty)"},
        {"adjustment: levels given", "x,adjustment,30,120,10,60,2,24 30,,,",
         "levels '24 30' is not used by an adjustment condition (leave it empty)"},
        {"repeats are checked for every method", "x,quest,30,120,,,0,10:60,,,",
         "repeats '0' is not a whole number from 1 to 1000"},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << header + r.row + "\n" << QStringLiteral("d.csv:3: ") + QLatin1String(r.error);

    // Columns a method needs, missing from the header: the first row that needs one says so.
    QTest::newRow("constant without a levels column")
        << QByteArray("condition,method,test_side,inducing_side,repeats\nx,constant,30,120,2\n")
        << "d.csv:2: the column 'levels' is missing (a constant condition needs it)";
    QTest::newRow("staircase without a steps column")
        << QByteArray("condition,method,test_side,inducing_side,start_1,start_2,repeats\nx,staircase,30,120,10,60,2\n")
        << "d.csv:2: the column 'steps' is missing (a staircase condition needs it)";
    // start_2 is missing as well, but only the first missing column is reported.
    QTest::newRow("staircase without start columns")
        << QByteArray("condition,method,test_side,inducing_side,repeats,steps\nx,staircase,30,120,2,4\n")
        << "d.csv:2: the column 'start_1' is missing (a staircase condition needs it)";
    QTest::newRow("adjustment without start columns, beside a method column")
        << QByteArray("condition,method,test_side,inducing_side,repeats,levels\nx,constant,30,120,2,24 30\n"
                      "y,,30,120,2,\n")
        << "d.csv:3: the column 'start_1' is missing (an adjustment condition needs it)";
    QTest::newRow("without a method column the starts stay required")
        << QByteArray("condition,test_side,inducing_side,repeats,levels\nx,30,120,2,\n")
        << "d.csv:1: the column 'start_1' is missing";
}

void TestDesign::badForcedChoiceRows()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QList<Condition> conditions;
    QString why;
    QVERIFY(!parseDesign(QStringLiteral("d.csv"), content, &conditions, &why));
    QCOMPARE(why, error);
    // A caller must not be left with part of a design, even where the rows before the bad one were
    // good.
    QVERIFY(conditions.isEmpty());
}

void TestDesign::badDesigns_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    const QByteArray header = "condition,test_side,inducing_side,start_1,start_2,repeats\r\n";
    // The message lists every known column in order, so adding a column to the format changes this
    // text.
    QTest::newRow("unknown column") << QByteArray("condition,test_side,inducing_side,start_1,start_2,repeats,colour\n")
                                    << "d.csv:1: unknown column 'colour' (the columns are condition, test_side, "
                                       "inducing_side, start_1, start_2, repeats, test_position, method, levels, "
                                       "steps, reversals, lapse)";
    // There is no condition below this header either, but the missing column is what gets
    // reported: the header is checked first.
    QTest::newRow("missing column") << QByteArray("condition,test_side,inducing_side,start_1,start_2\n")
                                    << "d.csv:1: the column 'repeats' is missing";
    QTest::newRow("duplicate column") << QByteArray("condition,test_side,test_side,inducing_side,start_1,start_2,"
                                                    "repeats\n")
                                      << "d.csv:1: column 'test_side' appears twice";
    // The line named is that of the second use, 3, and not the line where the name first stood.
    QTest::newRow("duplicate name") << header + "a,30,60,10,60,2\r\na,30,90,10,60,2\r\n"
                                    << "d.csv:3: the condition 'a' appears twice";
    QTest::newRow("empty name") << header + ",30,60,10,60,2\r\n"
                                << "d.csv:2: the condition's name is empty";
    // One character past the limit of 64.
    QTest::newRow("name of 65 characters") << header + QByteArray(65, 'n') + ",30,60,10,60,2\r\n"
                                           << "d.csv:2: the condition's name is longer than 64 characters";
    // The tab is inside quotes, so it reaches the name's own check as part of the field.
    QTest::newRow("control character in a name") << header + "\"a\tb\",30,60,10,60,2\r\n"
                                                 << "d.csv:2: the condition's name holds a control character";
    QTest::newRow("side 0") << header + "a,0,60,10,60,2\r\n"
                            << "d.csv:2: test_side '0' is not a whole number from 1 to 100000";
    QTest::newRow("side past 100000") << header + "a,30,100001,10,60,2\r\n"
                                      << "d.csv:2: inducing_side '100001' is not a whole number from 1 to 100000";
    // Many number readers take +10 as 10. Here a field has to consist of digits alone.
    QTest::newRow("a sign or a space is no number") << header + "a,30,60,+10,60,2\r\n"
                                                    << "d.csv:2: start_1 '+10' is not a whole number from 1 to 100000";
    QTest::newRow("repeats 0") << header + "a,30,60,10,60,0\r\n"
                               << "d.csv:2: repeats '0' is not a whole number from 1 to 1000";
    // The length 18 is given because the NUL would otherwise end the text after the 6. The digit 0
    // behind it is written \x30, since a plain 0 would be read as part of the octal escape. In the
    // message the NUL appears as \x00 followed by that digit, hence '6\x000'.
    QTest::newRow("NUL inside a number") << header + QByteArray("a,30,6\0\x30,10,60,2\r\n", 18)
                                         << "d.csv:2: inducing_side '6\\x000' is not a whole number from 1 to 100000";
    QTest::newRow("bad test position")
        << QByteArray("condition,test_side,inducing_side,start_1,start_2,repeats,test_position\nx,30,60,10,60,2,up\n")
        << "d.csv:2: test_position 'up' is neither left nor right";
    QTest::newRow("too few fields") << header + "a,30,60\r\n"
                                    << "d.csv:2: 3 fields, expected 6";
    // No line is at fault here, so the error points to the header.
    QTest::newRow("header only") << header << "d.csv:1: no condition below the header";
    QTest::newRow("empty file") << QByteArray() << "d.csv:1: no header line";
    // The byte e9 is an accented e in Latin-1. In UTF-8 it opens a sequence of three bytes, and
    // the comma after it cannot continue one.
    QTest::newRow("not UTF-8") << header + "caf\xe9,30,60,10,60,2\r\n"
                               << "d.csv:2: not UTF-8 text";
    // The open quote takes in the commas and the line end, so the text runs out inside the field.
    // This must be reported as such and not as a wrong number of fields.
    QTest::newRow("a quote left open") << header + "\"a,30,60,10,60,2\r\n"
                                       << "d.csv:2: a quoted field is not closed";
}

// The second half does not depend on the table row and is repeated for each one. It reuses the
// list and the message that the failed parse has just been given, so it also shows that a good
// file can be read into them afterwards.
void TestDesign::badDesigns()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QList<Condition> conditions;
    QString why;
    QVERIFY(!parseDesign(QStringLiteral("d.csv"), content, &conditions, &why));
    QCOMPARE(why, error);
    QVERIFY(conditions.isEmpty());

    // What a good file may look like: a BOM, LF line ends, quoted names, columns in any order.
    QVERIFY2(parseDesign(QStringLiteral("d.csv"),
                         "\xef\xbb\xbfrepeats,condition,start_2,start_1,inducing_side,test_side,test_position\n"
                         "4,\"big, far\",60,10,150,30,right\n1,i30,60,10,30,30,left\n\n",
                         &conditions, &why),
             qPrintable(why));
    // Two conditions mean that the empty line at the end was skipped. They also mean that the BOM
    // was removed: left in place, it would be part of the first column's name and `repeats` would
    // be unknown.
    QCOMPARE(conditions.size(), 2);
    // The quotes are gone and the comma between them is part of the name, not a field separator.
    QCOMPARE(conditions[0].name, QStringLiteral("big, far"));
    // Fields are found by their column's name: inducing_side stands fifth in this header and third
    // in the others.
    QCOMPARE(conditions[0].inducingSide, 150);
    QCOMPARE(conditions[0].repeats, 4);
    // "right" sets the flag and "left" clears it. Both are checked, so a flag stuck at either
    // value fails.
    QVERIFY(conditions[0].testOnRight);
    QVERIFY(!conditions[1].testOnRight);
}

QTEST_GUILESS_MAIN(TestDesign)
#include "tst_design.moc"
