// Results files for the results reader's and the summary's tests: a row with the cells the
// summary reads, rows with cells replaced, the earlier version's header and rows, a small session
// worked by hand, a study of three participants in two conditions, and a named pipe for a file
// that is no regular file.
#pragma once

#include "testsupport.h"

#include "record/csv.h"
#include "record/results.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <sys/stat.h>
#include <utility>

// A results row with the cells the summary reads; the rest as the program writes them.
inline TrialRecord record(const QString &participant, int trial, int start, int adjusted, const QString &pxPerMm = {},
                          const QString &distance = {}, int testSide = 30)
{
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    r.trial = trial;
    r.trialStarted = r.runStarted.addSecs(10 * trial);
    r.startField = start == 10 ? 1 : 2;
    r.startSize = start;
    r.testSide = testSide;
    r.inducingSide = 120;
    r.adjustedSize = adjusted;
    r.trialMs = 5000;
    r.firstChangeMs = 800;
    r.lastChangeMs = 4000;
    r.seed = 1;
    if (!pxPerMm.isEmpty())
        r.pxPerMm = pxPerMm.toDouble();
    if (!distance.isEmpty())
        r.viewingDistanceMm = distance.toDouble();
    r.version = QStringLiteral("1.1.0");
    return r;
}

inline QByteArray row(const QString &participant, int trial, int start, int adjusted, const QString &pxPerMm = {},
                      const QString &distance = {}, int testSide = 30)
{
    return record(participant, trial, start, adjusted, pxPerMm, distance, testSide).line();
}

// The row with cells replaced, each found by its column's name.
inline QByteArray rowWith(const TrialRecord &r, const QList<std::pair<QString, QString>> &cells)
{
    QStringList fields = r.fields();
    for (const auto &[name, value] : cells) {
        const qsizetype k = resultsColumns().indexOf(name);
        Q_ASSERT(k >= 0);
        fields[k] = value;
    }
    return csvRecord(fields);
}

// A file of the program's earlier version: its header, and rows without the columns it lacked.
inline QByteArray previousHeader()
{
    return csvRecord(resultsHeaders().first());
}

inline QByteArray previousRow(const TrialRecord &r)
{
    return csvRecord(r.fields().mid(0, resultsHeaders().first().size()));
}

// P1 at 4 px/mm and 573 mm: from 10 px it ends at 33 and 31, from 60 px at 37, 35 and 39.
// 被験者Ｂ, uncalibrated: one trial from 10 px ending at 29.
inline QByteArray fixture()
{
    return resultsHeader() + row("P1", 1, 10, 33, "4", "573") + row("P1", 2, 60, 37, "4", "573") +
           row("P1", 3, 10, 31, "4", "573") + row("P1", 4, 60, 35, "4", "573") + row("P1", 5, 60, 39, "4", "573") +
           row(QStringLiteral("被験者Ｂ"), 1, 10, 29);
}

// A trial of the study below: its condition "i60" or "i120" has test side 30 and that inducing side.
inline TrialRecord studyTrial(const QString &participant, int trial, const QString &condition, int start, int adjusted,
                              const QString &pxPerMm = QStringLiteral("4"))
{
    TrialRecord r = record(participant, trial, start, adjusted, pxPerMm, "573");
    r.condition = condition;
    r.inducingSide = condition.mid(1).toInt();
    r.display = DisplayKind::Observer;
    return r;
}

// Three participants in two conditions, at 4 px/mm and 573 mm (C at 5 px/mm in i120), test side
// 30. Each participant's balanced PSE is the mean of their two starting sizes' means:
//   A  i60:  from 10: 29, 31 -> 30; from 60: 32 -> 32;           PSE 31
//      i120: from 10: 33; from 60: 35;                           PSE 34
//            and a practice trial at 50, which must not count (it would make the PSE 38.5)
//   B  i60:  from 10: 32; from 60: 34;                           PSE 33
//      i120: from 10: 34, 34 -> 34; from 60: 35, 37, 36 -> 36;   PSE 35 (its 5 trials' mean is 35.2)
//   C  i60:  from 10: 33, 35 -> 34; from 60: 36, 36 -> 36;       PSE 35
//      i120: from 10: 35; from 60: 37;                           PSE 36
// Over the participants, n = 3, df = 2. For df = 2 the t distribution has a closed form,
// F(t) = 1/2 + t / (2 sqrt(2 + t^2)), so its quantile for F = (1 + u) / 2 is u sqrt(2 / (1 - u^2))
// and the two-sided p of t is 1 - t / sqrt(2 + t^2). At 95 %: u = 0.95, quantile 4.302653.
//   i60:  PSEs 31, 33, 35: mean 33, SD sqrt((4 + 0 + 4) / 2) = 2, SEM 2 / sqrt(3) = 1.154701;
//         CI 33 -+ 4.302653 * 1.154701 = 33 -+ 4.968275 = [28.03, 37.97]; CE 3, CI [-1.97, 7.97];
//         10.00 %; t = 3 / 1.154701 = 2.598, p = 1 - 2.598076 / sqrt(8.75) = 0.1217.
//         One calibration: 33 / 4 = 8.250 mm, CE 0.750 mm; 2 atan(8.25 / 1146) = 0.825 degrees,
//         2 atan(0.75 / 1146) = 0.075.
//   i120: PSEs 34, 35, 36: mean 35, SD 1, SEM 0.577350; CI 35 -+ 2.484138 = [32.52, 37.48]; CE 5,
//         CI [2.52, 7.48]; 16.67 %; t = 5 / 0.577350 = 8.660, p = 1 - 8.660254 / sqrt(77) = 0.01307.
//         Two calibrations: no mm, no degrees.
inline QByteArray studyFixture()
{
    TrialRecord practice = studyTrial("A", 1, "i120", 60, 50);
    practice.practice = true;
    practice.block = 0;
    return resultsHeader() + practice.line() + studyTrial("A", 2, "i60", 10, 29).line() +
           studyTrial("A", 3, "i60", 60, 32).line() + studyTrial("A", 4, "i60", 10, 31).line() +
           studyTrial("A", 5, "i120", 10, 33).line() + studyTrial("A", 6, "i120", 60, 35).line() +
           studyTrial("B", 1, "i60", 10, 32).line() + studyTrial("B", 2, "i60", 60, 34).line() +
           studyTrial("B", 3, "i120", 10, 34).line() + studyTrial("B", 4, "i120", 60, 35).line() +
           studyTrial("B", 5, "i120", 10, 34).line() + studyTrial("B", 6, "i120", 60, 37).line() +
           studyTrial("B", 7, "i120", 60, 36).line() + studyTrial("C", 1, "i60", 10, 33).line() +
           studyTrial("C", 2, "i60", 60, 36).line() + studyTrial("C", 3, "i60", 10, 35).line() +
           studyTrial("C", 4, "i60", 60, 36).line() + studyTrial("C", 5, "i120", 10, 35, "5").line() +
           studyTrial("C", 6, "i120", 60, 37, "5").line();
}

// A named pipe at the path: a file that is no regular file, which must be refused, not waited on.
inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}
