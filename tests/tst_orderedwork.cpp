// Work made on several threads and taken in order: every piece once and in order whatever the
// threads and however long each piece takes, a take that stops the work, and a piece that fails.
#include "common/orderedwork.h"

#include <QTest>

#include <chrono>
#include <random>
#include <stdexcept>

class TestOrderedWork : public QObject
{
    Q_OBJECT
private slots:
    void piecesComeInOrder_data();
    void piecesComeInOrder();
};

void TestOrderedWork::piecesComeInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("stopAt");  // the piece whose take returns false; -1: none
    QTest::addColumn<int>("throwAt"); // the piece whose make throws; -1: none

    for (const int threads : {1, 2, 5, 16}) {
        const QByteArray on = " on " + QByteArray::number(threads) + " threads";
        QTest::newRow("no pieces" + on) << 0 << threads << -1 << -1;
        QTest::newRow("one piece" + on) << 1 << threads << -1 << -1;
        QTest::newRow("many pieces, slow ones among them" + on) << 200 << threads << -1 << -1;
        QTest::newRow("stopped by a take" + on) << 200 << threads << 37 << -1;
        QTest::newRow("a piece that fails" + on) << 200 << threads << -1 << 61;
        QTest::newRow("a failure after the stop is never seen" + on) << 200 << threads << 10 << 150;
    }
}

void TestOrderedWork::piecesComeInOrder()
{
    QFETCH(int, count);
    QFETCH(int, threads);
    QFETCH(int, stopAt);
    QFETCH(int, throwAt);
    // A piece takes up to 2 ms, so that later pieces are often made before earlier ones.
    const std::function<int(qsizetype)> make = [&](qsizetype k) {
        std::mt19937 random(static_cast<unsigned>(k));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        if (k == throwAt)
            throw std::runtime_error("piece " + std::to_string(k));
        return int(k) * 3;
    };
    QList<int> taken;
    const std::function<bool(int &&)> take = [&](int &&piece) {
        taken << piece;
        return piece != stopAt * 3;
    };
    QString failure;
    bool finished = false;
    try {
        finished = makeInOrder(qsizetype(count), threads, make, take);
    } catch (const std::runtime_error &error) {
        failure = QString::fromStdString(error.what());
    }
    const bool stops = stopAt >= 0 && (throwAt < 0 || stopAt < throwAt);
    const int last = stops ? stopAt : throwAt >= 0 ? throwAt - 1 : count - 1;
    QList<int> expected;
    for (int k = 0; k <= last; ++k)
        expected << k * 3;
    QCOMPARE(taken, expected);
    QCOMPARE(failure, !stops && throwAt >= 0 ? QStringLiteral("piece %1").arg(throwAt) : QString());
    QCOMPARE(finished, stopAt < 0 && throwAt < 0);
}

QTEST_MAIN(TestOrderedWork)
#include "tst_orderedwork.moc"
