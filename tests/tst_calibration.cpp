// The calibration store: stores at once (two screens calibrated together) each keep their entry,
// and a rewrite changes only the screen's own entry, keeping every other byte of the file.
#include "testsupport.h"

#include "record/calibration.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <latch>
#include <thread>

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    void storesAtOnceEachKeepTheirEntry();
    void rewriteKeepsTheRestOfTheFile_data();
    void rewriteKeepsTheRestOfTheFile();
};

void TestCalibration::storesAtOnceEachKeepTheirEntry()
{
    constexpr int kStores = 2;
    constexpr int kRounds = 25;
    QTemporaryDir dir;
    const QString path = dir.filePath("zelqor/screens.ini");
    std::atomic<int> failures{0};
    QStringList errors;
    for (int round = 0; round < kRounds; ++round) {
        std::latch start(kStores);
        std::vector<std::thread> stores;
        QList<QString> reasons(kStores);
        for (int s = 0; s < kStores; ++s)
            stores.emplace_back([&, s] {
                ScreenCalibration c;
                c.pxPerMm = 3 + s + round / 100.0;
                start.arrive_and_wait();
                if (!storeCalibration(path, QStringLiteral("screen %1, round %2").arg(s).arg(round), c, &reasons[s]))
                    ++failures;
            });
        for (std::thread &t : stores)
            t.join();
        for (const QString &reason : reasons)
            if (!reason.isEmpty())
                errors << reason;
    }
    QCOMPARE(failures.load(), 0);
    QCOMPARE(errors, QStringList());

    Calibrations entries;
    QStringList problems;
    QString error;
    QVERIFY2(readCalibrations(path, &entries, &problems, &error), qPrintable(error));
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
    QCOMPARE(entries.size(), kStores * kRounds);
}

void TestCalibration::rewriteKeepsTheRestOfTheFile_data()
{
    // The expected files are the given ones with the entry changed as a person would edit them.
    QTest::addColumn<QByteArray>("before"); // none: no file
    QTest::addColumn<QByteArray>("after");
    const QByteArray mine = "[name=HDMI-1;size=1920x1080]";
    QTest::newRow("no file: a header comment and the entry")
        << QByteArray()
        << "# zelqor: each screen's pixels per millimetre, measured with an ID-1 card (zelqor "
           "--calibrate)\n\n" +
               mine + "\npx_per_mm=3.78\nviewing_distance_mm=573\n";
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
    QTest::newRow("a new screen goes at the end, after a last line without its line end")
        << QByteArray("# mine\n[other]\npx_per_mm=4")
        << "# mine\n[other]\npx_per_mm=4\n\n" + mine + "\npx_per_mm=3.78\nviewing_distance_mm=573\n";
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

QTEST_GUILESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
