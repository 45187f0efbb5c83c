// The calibration store: a screen's key, the file's form and what it refuses, entries stored and
// read back, stores at once (two screens calibrated together) each keeping their entry, and a
// rewrite that changes only the screen's own entry, keeping every other byte of the file.
#include "testsupport.h"

#include "record/calibration.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <latch>
#include <sys/stat.h>
#include <thread>

// Drives the store, read, parse and key functions directly and compares what they return or leave
// on disk with literal expectations. Slots ending in _data fill a table, and Qt Test runs the slot
// of the same name once for each row. Tests that touch the disk make their own temporary
// directory, and the class has no fields, so no test depends on another having run. Reading has
// two grades of failure that the tests keep apart: an error refuses the whole file, a problem
// leaves out a single entry.
class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    void storesAtOnceEachKeepTheirEntry();
    void rewriteKeepsTheRestOfTheFile_data();
    void rewriteKeepsTheRestOfTheFile();
    void screenKeys_data();
    void screenKeys();
    void calibrationFiles_data();
    void calibrationFiles();
    void storedCalibrationReadsBack();
};

void TestCalibration::storesAtOnceEachKeepTheirEntry()
{
    // Both the latch's count and the number of threads: if they differed, the threads would wait
    // forever or start unevenly.
    constexpr int kStores = 2;
    constexpr int kRounds = 25;
    QTemporaryDir dir;
    // The zelqor folder does not exist yet, so the two stores of the first round also have to
    // create it while racing each other.
    const QString path = dir.filePath("zelqor/screens.ini");
    std::atomic<int> failures{0};
    QStringList errors;
    for (int round = 0; round < kRounds; ++round) {
        // A latch cannot be reset, so each round makes a new one.
        std::latch start(kStores);
        std::vector<std::thread> stores;
        // Sized before the threads start: each thread writes only its own element, and the list
        // must not grow while they hold pointers into it.
        QList<QString> reasons(kStores);
        for (int s = 0; s < kStores; ++s)
            stores.emplace_back([&, s] {
                ScreenCalibration c;
                // Each pair gives a different number (screen 0 runs from 3.00 to 3.24, screen 1
                // from 4.00 to 4.24), so an entry saved under the wrong key shows up below.
                c.pxPerMm = 3 + s + round / 100.0;
                start.arrive_and_wait();
                // Counted rather than checked with QVERIFY, which would return only from the
                // lambda and let the test run on.
                if (!storeCalibration(path, QStringLiteral("screen %1, round %2").arg(s).arg(round), c, &reasons[s]))
                    ++failures;
            });
        // The threads hold references to this round's latch and reasons, so they must end before
        // those go out of scope.
        for (std::thread &t : stores)
            t.join();
        for (const QString &reason : reasons)
            if (!reason.isEmpty())
                errors << reason;
    }
    QCOMPARE(failures.load(), 0);
    // A store that succeeds must also leave its reason empty.
    QCOMPARE(errors, QStringList());

    Calibrations entries;
    QStringList problems;
    QString error;
    QVERIFY2(readCalibrations(path, &entries, &problems, &error), qPrintable(error));
    // Gathered first, so that a failure lists every lost key and not just the first.
    QStringList missing;
    for (int round = 0; round < kRounds; ++round)
        for (int s = 0; s < kStores; ++s) {
            const QString key = QStringLiteral("screen %1, round %2").arg(s).arg(round);
            if (!entries.contains(key))
                missing << key;
            else
                QCOMPARE(entries.value(key).pxPerMm, 3 + s + round / 100.0);
        }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    // 2 stores in 25 rounds make 50 entries; the exact count also rules out stray ones.
    QCOMPARE(entries.size(), kStores * kRounds);
}

void TestCalibration::rewriteKeepsTheRestOfTheFile_data()
{
    // The expected files are the given ones with the entry changed as a person would edit them.
    QTest::addColumn<QByteArray>("before"); // none: no file
    QTest::addColumn<QByteArray>("after");
    // The brackets hold the very key that the test slot passes to storeCalibration; change both
    // together.
    const QByteArray mine = "[name=HDMI-1;size=1920x1080]";
    // The header is expected only in a newly made file; no row with an existing file gains one.
    QTest::newRow("no file: a header comment and the entry")
        << QByteArray()
        << "# zelqor: each screen's pixels per millimetre, measured with an ID-1 card (zelqor "
           "--calibrate)\n\n" +
               mine + "\npx_per_mm=3.78\nviewing_distance_mm=573\n";
    // The entry's old value lines all go, including the measured line, since the new calibration
    // has no such text. A comment among them stays.
    QTest::newRow("replaced in place; comments and the other screen stay")
        << "# lab 2, bench A\n[other]\npx_per_mm=4\n\n# the left screen\n" + mine +
               "\n  px_per_mm = 2.5\nmeasured=2026-01-01\n# moved 3 cm back in June\n\n[third]\npx_per_mm=5\n"
        << "# lab 2, bench A\n[other]\npx_per_mm=4\n\n# the left screen\n" + mine +
               "\npx_per_mm=3.78\nviewing_distance_mm=573\n# moved 3 cm back in June\n\n[third]\npx_per_mm=5\n";
    QTest::newRow("another screen's entry out of range is kept as it is")
        << "[broken]\npx_per_mm=900\nviewing_distance_mm=1\n" + mine + "\npx_per_mm=3\n"
        << "[broken]\npx_per_mm=900\nviewing_distance_mm=1\n" + mine + "\npx_per_mm=3.78\nviewing_distance_mm=573\n";
    QTest::newRow("its own out-of-range entry is replaced") << mine + "\npx_per_mm=-1\n"
                                                            << mine + "\npx_per_mm=3.78\nviewing_distance_mm=573\n";
    // The unfinished last line is first ended, then a blank line sets the new entry apart.
    QTest::newRow("a new screen goes at the end, after a last line without its line end")
        << QByteArray("# mine\n[other]\npx_per_mm=4")
        << "# mine\n[other]\npx_per_mm=4\n\n" + mine + "\npx_per_mm=3.78\nviewing_distance_mm=573\n";
    // The added distance line has no old line to copy its ending from, yet it must end in CRLF
    // too.
    QTest::newRow("CRLF lines stay CRLF")
        << "# crlf\r\n" + mine + "\r\npx_per_mm=2\r\n[other]\r\npx_per_mm=4\r\n"
        << "# crlf\r\n" + mine + "\r\npx_per_mm=3.78\r\nviewing_distance_mm=573\r\n[other]\r\npx_per_mm=4\r\n";
}

void TestCalibration::rewriteKeepsTheRestOfTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("screens.ini");
    if (!before.isEmpty())
        QVERIFY(writeFileBytes(path, before));
    ScreenCalibration c;
    c.pxPerMm = 3.78;
    c.viewingDistanceMm = 573;
    QString error;
    QVERIFY2(storeCalibration(path, QStringLiteral("name=HDMI-1;size=1920x1080"), c, &error), qPrintable(error));
    QCOMPARE(readFileBytes(path), after);
}

void TestCalibration::screenKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::newRow("all parts") << "HDMI-1"
                               << "U2419H"
                               << "name=HDMI-1;manufacturer=Dell;model=U2419H;serial=7X1;size=1920x1080";
    // A key joins its parts with ; and = and stands between [ and ], so these are percent-encoded
    // inside a part. The percent sign is encoded as well (50% becomes 50%25), or a name containing
    // %3B would give the same key as one containing a semicolon.
    QTest::newRow("separators and brackets escaped") << "a;b=[c]"
                                                     << "50%"
                                                     << "name=a%3Bb%3D%5Bc%5D;manufacturer=Dell;model=50%25;serial=7X1;"
                                                        "size=1920x1080";
    // A raw line break would split the section line in the file. An empty model keeps its place as
    // "model=".
    QTest::newRow("a line break in a name") << "a\nb"
                                            << ""
                                            << "name=a%0Ab;manufacturer=Dell;model=;serial=7X1;size=1920x1080";
}

void TestCalibration::screenKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QString, key);
    QCOMPARE(screenKey({name, QStringLiteral("Dell"), model, QStringLiteral("7X1"), QSize(1920, 1080)}), key);
}

void TestCalibration::calibrationFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: read
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("problems");
    // Screen A has a distance and LF ends, screen B has no distance and CRLF ends. Rows that
    // append a faulty [name=C] must still read both.
    const QByteArray good = "# comment\n[name=A;size=10x10]\npx_per_mm=3.9\nviewing_distance_mm=573\n\n"
                            "[name=B;size=10x10]\r\npx_per_mm=4\r\n";
    QTest::newRow("two screens, LF and CRLF") << good << "" << 2 << 0;
    // The smallest positive double: a check for greater than zero alone would let it through.
    QTest::newRow("px/mm out of range: that entry is left out") << good + "[name=C]\npx_per_mm=4.9e-324\n"
                                                                << "" << 2 << 1;
    // A bad distance drops the whole entry, although its px/mm is acceptable.
    QTest::newRow("distance out of range") << good + "[name=C]\npx_per_mm=4\nviewing_distance_mm=10\n"
                                           << "" << 2 << 1;
    QTest::newRow("no px/mm") << QByteArray("[name=C]\nmeasured=now\n") << "" << 0 << 1;
    // From here on the form itself is wrong, so nothing is read and the error names the file and,
    // where there is one, the line, counted from 1.
    QTest::newRow("a value outside any screen")
        << QByteArray("px_per_mm=4\n") << "f.ini:1: neither a [screen] line nor name=value under one" << 0 << 0;
    QTest::newRow("an unknown value") << QByteArray("[a]\ncolour=red\n") << "f.ini:2: unknown value 'colour'" << 0 << 0;
    QTest::newRow("a screen twice") << QByteArray("[a]\npx_per_mm=4\n[a]\npx_per_mm=5\n")
                                    << "f.ini:3: the screen appears twice" << 0 << 0;
    QTest::newRow("an open bracket") << QByteArray("[a\npx_per_mm=4\n") << "f.ini:1: a section name must stand in [ ]"
                                     << 0 << 0;
    // The byte 0xFF never occurs in UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("[\xff]\n") << "f.ini: not UTF-8 text" << 0 << 0;
}

void TestCalibration::calibrationFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(int, entries);
    QFETCH(int, problems);
    Calibrations read;
    QStringList found;
    QString why;
    QCOMPARE(parseCalibrations(QStringLiteral("f.ini"), text, &read, &found, &why), error.isEmpty());
    // On rows that read, this also requires the error to stay empty, even when a problem was
    // found.
    QCOMPARE(why, error);
    QCOMPARE(read.size(), entries);
    QCOMPARE(found.size(), problems);
    // Every row expecting two entries starts from the same good text, so A and B can be checked by
    // value.
    if (entries == 2) {
        QCOMPARE(read.value(QStringLiteral("name=A;size=10x10")).pxPerMm, 3.9);
        QCOMPARE(read.value(QStringLiteral("name=A;size=10x10")).viewingDistanceMm, std::optional<double>(573));
        // A missing distance reads as no value, not as zero.
        QCOMPARE(read.value(QStringLiteral("name=B;size=10x10")).viewingDistanceMm, std::nullopt);
    }
}

void TestCalibration::storedCalibrationReadsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zelqor/screens.ini"));
    QString error;
    // All three fields are set here, while the later stores leave some empty.
    const ScreenCalibration first{3.901869158878505, 573.0, QStringLiteral("2026-12-16T09:00:00.000+09:00")};
    QVERIFY2(storeCalibration(path, QStringLiteral("name=A"), first, &error), qPrintable(error));
    QVERIFY(storeCalibration(path, QStringLiteral("name=B"), {4.25, std::nullopt, {}}, &error));
    // A second measurement of a screen replaces its entry and keeps the others.
    QVERIFY(storeCalibration(path, QStringLiteral("name=A"), {4.0, 600.0, {}}, &error));
    Calibrations read;
    QStringList problems;
    QVERIFY(readCalibrations(path, &read, &problems, &error));
    // Three stores under two keys leave two entries, and A holds 4.0 from its second store.
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.value(QStringLiteral("name=A")).pxPerMm, 4.0);
    QCOMPARE(read.value(QStringLiteral("name=B")).pxPerMm, 4.25);
    QVERIFY(problems.isEmpty());
    // No temporary file is left; the stores' lock file stays beside the store.
    QCOMPARE(dirEntries(dir.filePath(QStringLiteral("zelqor"))), (QStringList{"screens.ini", "screens.ini.lock"}));

    // A file that is not of the form is named and left as it is.
    QVERIFY(writeFileBytes(path, "not a calibration\n"));
    // The text is neither a section nor a name=value line, so the store has to fail instead of
    // writing over a file it cannot parse.
    QVERIFY(!storeCalibration(path, QStringLiteral("name=A"), first, &error));
    QVERIFY2(error.contains(QStringLiteral("left as it is")), qPrintable(error));
    QCOMPARE(readFileBytes(path), QByteArray("not a calibration\n"));
    // Nor is anything but a regular file ever replaced.
    QVERIFY(QFile::remove(path));
    // Opening a FIFO for reading normally blocks until a writer comes, so the store must refuse it
    // without waiting on it. The path had to be removed first because mkfifo fails on an existing
    // one.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!storeCalibration(path, QStringLiteral("name=A"), first, &error));
    // The FIFO itself must still be there, not a regular file put in its place.
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

// No test needs a window, so this runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
