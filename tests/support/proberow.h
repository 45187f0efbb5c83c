// The rows the results writer's probe (probes/results_fsize_probe.cpp) appends, made the same way
// by the tests that check its file: each has quoted fields, a quote mark and a comma in its
// participant and its condition.
#pragma once

#include "record/results.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

inline QByteArray probeRow(int trial)
{
    TrialRecord r;
    r.participant = QStringLiteral("O\"Neil, P%1").arg(trial);
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
    r.trial = trial;
    r.trialStarted = r.runStarted.addSecs(trial);
    r.startField = 1;
    r.startSize = 10;
    r.testSide = 30;
    r.inducingSide = 120;
    r.adjustedSize = 33;
    r.firstChangeMs = 100;
    r.version = QStringLiteral("1.1.0");
    r.condition = QStringLiteral("a \"big\" one, %1").arg(trial);
    return r.line();
}
