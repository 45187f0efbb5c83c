// The plan of a design, the design file and the calibration store.
#include "session/plan.h"
#include "testsupport.h"

#include "record/calibration.h"
#include "record/csv.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <random>
#include <sys/stat.h>

// Checks that plans keep the order and balance their design asks for, that design and calibration
// files are read or refused with the exact message, and that stored calibrations come back. The
// plan slots build a Design in code and pass it to planTrials with a seed; the parser slots hand
// bytes straight to parseDesign and parseCalibrations, so no file is needed. Only
// storedCalibrationReadsBack works on disk, in a temporary directory, and its steps build on one
// another: each store finds the file the step before it left. Slots with a _data partner run once
// per row.
class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void designOrderForAFixedSeed();
    void everyBlockHoldsEachConditionBalanced();
    void badDesigns_data();
    void badDesigns();
    void screenKeys_data();
    void screenKeys();
    void calibrationFiles_data();
    void calibrationFiles();
    void storedCalibrationReadsBack();
};

namespace {

// One block is 2 trials of a and 3 of b. The odd number matters: b cannot be split evenly between
// its two starts.
Design twoConditions(int blocks, int practice)
{
    Design d;
    d.conditions = {Condition{"a", 30, 60, 10, 60, 2, false}, Condition{"b", 30, 120, 12, 58, 3, false}};
    d.blocks = blocks;
    d.practice = practice;
    return d;
}

// Writes each trial as block:condition:start, with p in place of the block for practice, so a
// whole plan can be compared as one string.
QString planText(const QList<PlannedTrial> &plan, const Design &d)
{
    QStringList out;
    for (const PlannedTrial &t : plan)
        out << QStringLiteral("%1:%2:%3")
                   .arg(t.practice ? QStringLiteral("p") : QString::number(t.block), d.conditions[t.condition].name,
                        QString::number(t.startField));
    return out.join(u' ');
}

} // namespace

void TestSession::designOrderForAFixedSeed()
{
    // The order for seed 2026, pinned so that a change of the algorithm cannot pass unnoticed:
    // two practice trials, then each block's 2 + 3 trials, shuffled.
    const Design d = twoConditions(2, 2);
    // Twelve trials, 2 + 2 * 5. In both blocks a has each start once and b has start 1 twice and
    // start 2 once, while both practice trials happen to be b:2, as practice is outside the
    // balance.
    QCOMPARE(planText(planTrials(d, 2026), d), QStringLiteral("p:b:2 p:b:2 1:b:1 1:b:1 1:b:2 1:a:1 1:a:2 "
                                                              "2:a:1 2:b:1 2:b:2 2:a:2 2:b:1"));
    // The same seed gives the same order; another seed another.
    QCOMPARE(planText(planTrials(d, 2026), d), planText(planTrials(d, 2026), d));
    // Compared as text, so a difference in block, condition or start is enough.
    QVERIFY(planText(planTrials(d, 2027), d) != planText(planTrials(d, 2026), d));
}

void TestSession::everyBlockHoldsEachConditionBalanced()
{
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        // The design's shape follows from the loop's seed, so a seed named in a failure brings
        // back the same design.
        std::mt19937_64 shape(seed * 7919);
        Design d;
        // One to four conditions; the remainder alone could be 0, and a design needs at least one.
        const int conditions = 1 + int(shape() % 4);
        for (int c = 0; c < conditions; ++c)
            d.conditions << Condition{QString::number(c), 30, 30 * (c + 1), 10, 60, 1 + int(shape() % 6), false};
        // One to three blocks and, below, zero to three practice trials, so plans without practice
        // are covered too.
        d.blocks = 1 + int(shape() % 3);
        d.practice = int(shape() % 4);
        const QList<PlannedTrial> plan = planTrials(d, seed);
        // Runs on through practice and all the blocks, so the trials must lie in this order
        // without gaps.
        qsizetype at = 0;
        // Practice comes first and is marked by block 0; the real blocks count from 1.
        for (; at < d.practice; ++at)
            QVERIFY(plan[at].practice && plan[at].block == 0 && plan[at].condition < conditions);
        for (int block = 1; block <= d.blocks; ++block) {
            QList<int> first(conditions, 0), second(conditions, 0);
            int size = 0;
            // A block's length is the sum of the repeats, for example 5 for conditions with 2 and
            // 3.
            for (const Condition &c : std::as_const(d.conditions))
                size += c.repeats;
            for (int k = 0; k < size; ++k, ++at) {
                // The bound is tested before the trial is looked at, so a plan that is too short
                // fails with the seed and block named instead of reading past its end.
                QVERIFY2(at < plan.size() && plan[at].block == block && !plan[at].practice,
                         qPrintable(QStringLiteral("seed %1, block %2").arg(seed).arg(block)));
                (plan[at].startField == 1 ? first : second)[plan[at].condition] += 1;
            }
            for (int c = 0; c < conditions; ++c) {
                const int r = d.conditions[c].repeats;
                // With 5 repeats the starts must be used 2 and 3 times, either way round; with 4,
                // twice each.
                QVERIFY2(first[c] + second[c] == r && std::abs(first[c] - second[c]) <= 1 &&
                             std::min(first[c], second[c]) == r / 2,
                         qPrintable(QStringLiteral("seed %1, block %2, condition %3: %4 + %5 of %6")
                                        .arg(seed)
                                        .arg(block)
                                        .arg(c)
                                        .arg(first[c])
                                        .arg(second[c])
                                        .arg(r)));
            }
        }
        // Nothing may follow the last block.
        QCOMPARE(at, plan.size());
    }
}

void TestSession::badDesigns_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    const QByteArray header = "condition,test_side,inducing_side,start_1,start_2,repeats\r\n";
    // The message also lists the optional columns, which the header above does without.
    QTest::newRow("unknown column") << QByteArray("condition,test_side,inducing_side,start_1,start_2,repeats,colour\n")
                                    << "d.csv:1: unknown column 'colour' (the columns are condition, test_side, "
                                       "inducing_side, start_1, start_2, repeats, test_position, method, levels, "
                                       "steps, reversals, lapse)";
    QTest::newRow("missing column") << QByteArray("condition,test_side,inducing_side,start_1,start_2\n")
                                    << "d.csv:1: the column 'repeats' is missing";
    QTest::newRow("duplicate column") << QByteArray("condition,test_side,test_side,inducing_side,start_1,start_2,"
                                                    "repeats\n")
                                      << "d.csv:1: column 'test_side' appears twice";
    QTest::newRow("duplicate name") << header + "a,30,60,10,60,2\r\na,30,90,10,60,2\r\n"
                                    << "d.csv:3: the condition 'a' appears twice";
    QTest::newRow("empty name") << header + ",30,60,10,60,2\r\n"
                                << "d.csv:2: the condition's name is empty";
    // One character past the limit of 64.
    QTest::newRow("name of 65 characters") << header + QByteArray(65, 'n') + ",30,60,10,60,2\r\n"
                                           << "d.csv:2: the condition's name is longer than 64 characters";
    QTest::newRow("control character in a name") << header + "\"a\tb\",30,60,10,60,2\r\n"
                                                 << "d.csv:2: the condition's name holds a control character";
    QTest::newRow("side 0") << header + "a,0,60,10,60,2\r\n"
                            << "d.csv:2: test_side '0' is not a whole number from 1 to 100000";
    QTest::newRow("side past 100000") << header + "a,30,100001,10,60,2\r\n"
                                      << "d.csv:2: inducing_side '100001' is not a whole number from 1 to 100000";
    // Only digits are taken, so text that a lenient number parser would accept is refused.
    QTest::newRow("a sign or a space is no number") << header + "a,30,60,+10,60,2\r\n"
                                                    << "d.csv:2: start_1 '+10' is not a whole number from 1 to 100000";
    QTest::newRow("repeats 0") << header + "a,30,60,10,60,0\r\n"
                               << "d.csv:2: repeats '0' is not a whole number from 1 to 1000";
    // The length of 18 is given because the NUL would otherwise end the literal. The digit after
    // it is written as \x30, since \00 would be read as one octal escape. In the message the NUL
    // shows as \x00, followed by that 0.
    QTest::newRow("NUL inside a number") << header + QByteArray("a,30,6\0\x30,10,60,2\r\n", 18)
                                         << "d.csv:2: inducing_side '6\\x000' is not a whole number from 1 to 100000";
    QTest::newRow("bad test position")
        << QByteArray("condition,test_side,inducing_side,start_1,start_2,repeats,test_position\nx,30,60,10,60,2,up\n")
        << "d.csv:2: test_position 'up' is neither left nor right";
    QTest::newRow("too few fields") << header + "a,30,60\r\n"
                                    << "d.csv:2: 3 fields, expected 6";
    // There is no row to point at, so the header's line is named.
    QTest::newRow("header only") << header << "d.csv:1: no condition below the header";
    QTest::newRow("empty file") << QByteArray() << "d.csv:1: no header line";
    // The byte E9 opens a three-byte sequence in UTF-8, and the comma after it cannot continue
    // one.
    QTest::newRow("not UTF-8") << header + "caf\xe9,30,60,10,60,2\r\n"
                               << "d.csv:2: not UTF-8 text";
    // The open field swallows the rest of the file, line end included; the message names the line
    // it began on.
    QTest::newRow("a quote left open") << header + "\"a,30,60,10,60,2\r\n"
                                       << "d.csv:2: a quoted field is not closed";
}

void TestSession::badDesigns()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QList<Condition> conditions;
    QString why;
    QVERIFY(!parseDesign(QStringLiteral("d.csv"), content, &conditions, &why));
    QCOMPARE(why, error);
    // A refused file leaves the caller's list empty, even where good rows came before the bad one,
    // as with the duplicate name.
    QVERIFY(conditions.isEmpty());

    // What a good file may look like: a BOM, LF line ends, quoted names, columns in any order.
    QVERIFY2(parseDesign(QStringLiteral("d.csv"),
                         "\xef\xbb\xbfrepeats,condition,start_2,start_1,inducing_side,test_side,test_position\n"
                         "4,\"big, far\",60,10,150,30,right\n1,i30,60,10,30,30,left\n\n",
                         &conditions, &why),
             qPrintable(why));
    // The blank line at the end is not a condition.
    QCOMPARE(conditions.size(), 2);
    // The comma inside the quotes belongs to the name and does not start a new field.
    QCOMPARE(conditions[0].name, QStringLiteral("big, far"));
    QCOMPARE(conditions[0].inducingSide, 150);
    QCOMPARE(conditions[0].repeats, 4);
    QVERIFY(conditions[0].testOnRight);
    QVERIFY(!conditions[1].testOnRight);
}

void TestSession::screenKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::newRow("all parts") << "HDMI-1"
                               << "U2419H"
                               << "name=HDMI-1;manufacturer=Dell;model=U2419H;serial=7X1;size=1920x1080";
    // The key is made of name=value parts joined by semicolons and stands between brackets in the
    // calibration file, so these characters must be escaped in a value. The percent sign is
    // escaped as well, or an escape could not be told from plain text.
    QTest::newRow("separators and brackets escaped") << "a;b=[c]"
                                                     << "50%"
                                                     << "name=a%3Bb%3D%5Bc%5D;manufacturer=Dell;model=50%25;serial=7X1;"
                                                        "size=1920x1080";
    // A line break would split the screen's line in the file. The empty model keeps its place in
    // the key.
    QTest::newRow("a line break in a name") << "a\nb"
                                            << ""
                                            << "name=a%0Ab;manufacturer=Dell;model=;serial=7X1;size=1920x1080";
}

void TestSession::screenKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QString, key);
    QCOMPARE(screenKey({name, QStringLiteral("Dell"), model, QStringLiteral("7X1"), QSize(1920, 1080)}), key);
}

void TestSession::calibrationFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: read
    QTest::addColumn<int>("entries");
    // Entries that are left out one at a time while the rest of the file is still read; an error,
    // in contrast, refuses the whole file.
    QTest::addColumn<int>("problems");
    // The second screen has CRLF line ends and no viewing distance, so one text covers both line
    // ends and the optional value.
    const QByteArray good = "# comment\n[name=A;size=10x10]\npx_per_mm=3.9\nviewing_distance_mm=573\n\n"
                            "[name=B;size=10x10]\r\npx_per_mm=4\r\n";
    QTest::newRow("two screens, LF and CRLF") << good << "" << 2 << 0;
    // Greater than zero, so a check of the sign alone would let it through.
    QTest::newRow("px/mm out of range: that entry is left out") << good + "[name=C]\npx_per_mm=4.9e-324\n"
                                                                << "" << 2 << 1;
    QTest::newRow("distance out of range") << good + "[name=C]\npx_per_mm=4\nviewing_distance_mm=10\n"
                                           << "" << 2 << 1;
    // The measured value by itself is accepted; the entry is left out because px_per_mm is what it
    // cannot do without.
    QTest::newRow("no px/mm") << QByteArray("[name=C]\nmeasured=now\n") << "" << 0 << 1;
    QTest::newRow("a value outside any screen")
        << QByteArray("px_per_mm=4\n") << "f.ini:1: neither a [screen] line nor name=value under one" << 0 << 0;
    QTest::newRow("an unknown value") << QByteArray("[a]\ncolour=red\n") << "f.ini:2: unknown value 'colour'" << 0 << 0;
    QTest::newRow("a screen twice") << QByteArray("[a]\npx_per_mm=4\n[a]\npx_per_mm=5\n")
                                    << "f.ini:3: the screen appears twice" << 0 << 0;
    QTest::newRow("an open bracket") << QByteArray("[a\npx_per_mm=4\n") << "f.ini:1: a section name must stand in [ ]"
                                     << 0 << 0;
    QTest::newRow("not UTF-8") << QByteArray("[\xff]\n") << "f.ini: not UTF-8 text" << 0 << 0;
}

void TestSession::calibrationFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(int, entries);
    QFETCH(int, problems);
    Calibrations read;
    QStringList found;
    QString why;
    // The result must be true exactly when no error is expected; problems with single entries do
    // not make it false.
    QCOMPARE(parseCalibrations(QStringLiteral("f.ini"), text, &read, &found, &why), error.isEmpty());
    QCOMPARE(why, error);
    QCOMPARE(read.size(), entries);
    QCOMPARE(found.size(), problems);
    // The rows that expect two entries all begin with the good text, so these values must hold
    // there even when a bad third screen follows.
    if (entries == 2) {
        QCOMPARE(read.value(QStringLiteral("name=A;size=10x10")).pxPerMm, 3.9);
        QCOMPARE(read.value(QStringLiteral("name=A;size=10x10")).viewingDistanceMm, std::optional<double>(573));
        // A distance that was not given stays unset and does not become 0.
        QCOMPARE(read.value(QStringLiteral("name=B;size=10x10")).viewingDistanceMm, std::nullopt);
    }
}

void TestSession::storedCalibrationReadsBack()
{
    QTemporaryDir dir;
    // The zelqor directory does not exist yet, so the first store has to create it.
    const QString path = dir.filePath(QStringLiteral("zelqor/screens.ini"));
    QString error;
    const ScreenCalibration first{3.901869158878505, 573.0, QStringLiteral("2026-12-16T09:00:00.000+09:00")};
    QVERIFY2(storeCalibration(path, QStringLiteral("name=A"), first, &error), qPrintable(error));
    // Without a distance or a time of measurement, both of which may be left out.
    QVERIFY(storeCalibration(path, QStringLiteral("name=B"), {4.25, std::nullopt, {}}, &error));
    // A second measurement of a screen replaces its entry and keeps the others.
    QVERIFY(storeCalibration(path, QStringLiteral("name=A"), {4.0, 600.0, {}}, &error));
    Calibrations read;
    QStringList problems;
    QVERIFY(readCalibrations(path, &read, &problems, &error));
    // Three stores but two screens: the second one for A has taken the place of the first.
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.value(QStringLiteral("name=A")).pxPerMm, 4.0);
    QCOMPARE(read.value(QStringLiteral("name=B")).pxPerMm, 4.25);
    QVERIFY(problems.isEmpty());
    // No temporary file is left; the stores' lock file stays beside the store.
    QCOMPARE(dirEntries(dir.filePath(QStringLiteral("zelqor"))), (QStringList{"screens.ini", "screens.ini.lock"}));

    // A file that is not of the form is named and left as it is.
    QVERIFY(writeFileBytes(path, "not a calibration\n"));
    // Storing has to read the existing file first to keep its other entries, so a file it cannot
    // read stops it.
    QVERIFY(!storeCalibration(path, QStringLiteral("name=A"), first, &error));
    QVERIFY2(error.contains(QStringLiteral("left as it is")), qPrintable(error));
    QCOMPARE(readFileBytes(path), QByteArray("not a calibration\n"));
    // Nor is anything but a regular file ever replaced.
    QVERIFY(QFile::remove(path));
    // A FIFO has a name like a file, but a plain open for reading would wait for a writer, and
    // replacing it would destroy it.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!storeCalibration(path, QStringLiteral("name=A"), first, &error));
    // The path must still be there and still not be a regular file, so the FIFO was neither
    // removed nor replaced.
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
