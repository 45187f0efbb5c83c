// Results files for the summary's benchmark, written by the program's own row writer so that
// the header and every cell are exactly what a session writes. Each participant runs 40 trials:
// four conditions (test 30 px, inducing 60/90/120/150 px) × two starting sizes × five repeats,
// in a shuffled order; a few trials are practice, closed, untouched or end without an integer.
// The same arguments always give the same bytes.
// Usage: bench_summaryinput ROWS FILES DIR   writes DIR/results-0001.csv ... with ROWS in all
#include "record/results.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTrialsPerParticipant = 40;

// splitmix64: a fixed generator, so that the files do not depend on the standard library.
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_summaryinput ROWS FILES DIR\n");
        return 2;
    }
    const long long rows = std::atoll(argv[1]);
    const int files = std::atoi(argv[2]);
    const QString dir = QString::fromLocal8Bit(argv[3]);
    if (rows < 1 || files < 1 || rows % files != 0 || (rows / files) % kTrialsPerParticipant != 0) {
        std::fprintf(stderr, "bench_summaryinput: ROWS must split into FILES files of whole participants (40 rows)\n");
        return 2;
    }
    QDir().mkpath(dir);
    Random random{2026};
    const QDateTime started(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    const std::array<int, 4> inducing{60, 90, 120, 150};
    const std::array<int, 2> starts{10, 60};
    long long participant = 0;
    for (int f = 0; f < files; ++f) {
        QFile file(QStringLiteral("%1/results-%2.csv").arg(dir).arg(f + 1, 4, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "bench_summaryinput: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        QByteArray out = resultsHeader();
        for (long long p = 0; p < rows / files / kTrialsPerParticipant; ++p) {
            ++participant;
            std::array<int, kTrialsPerParticipant> order{};
            for (int k = 0; k < kTrialsPerParticipant; ++k)
                order[k] = k;
            for (int k = kTrialsPerParticipant - 1; k > 0; --k)
                std::swap(order[k], order[random.below(k + 1)]);
            const int bias = random.below(9) - 2; // the participant's own illusion, px
            for (int k = 0; k < kTrialsPerParticipant; ++k) {
                const int cell = order[k] % 8;
                TrialRecord r;
                r.participant = QStringLiteral("P%1").arg(participant, 5, 10, QChar(u'0'));
                r.session = 1;
                r.runStarted = started;
                r.trial = k + 1;
                r.trialStarted = started.addMSecs(qint64(k) * 9000);
                r.startField = cell % 2 + 1;
                r.startSize = starts[cell % 2];
                r.testSide = 30;
                r.inducingSide = inducing[cell / 2];
                r.condition = QStringLiteral("i%1").arg(r.inducingSide);
                const int roll = random.below(200);
                r.practice = roll < 4;
                r.block = r.practice ? 0 : 1;
                r.endedBy = roll >= 4 && roll < 6 ? EndedBy::Close : EndedBy::Next;
                if (roll != 7)
                    r.adjustedSize = 30 + bias + cell / 2 + random.below(7) - 3;
                r.trialMs = 4000 + random.below(8000);
                if (roll != 6) {
                    r.firstChangeMs = 300 + random.below(900);
                    r.lastChangeMs = *r.firstChangeMs + random.below(3000);
                }
                r.stepsUp = random.below(40);
                r.stepsDown = random.below(40);
                r.reversals = random.below(6);
                r.seed = 12345;
                r.pxPerMm = 3.78;
                r.viewingDistanceMm = 570;
                r.version = QStringLiteral("1.0.0");
                out += r.line();
            }
        }
        if (file.write(out) != out.size()) {
            std::fprintf(stderr, "bench_summaryinput: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
