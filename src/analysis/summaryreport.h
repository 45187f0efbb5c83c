// The summary as a Markdown report a lab can paste from (--report): the design and sample, the
// results in APA style with their numbers filled in from the tables, every table, and the figure
// written beside it. Every number of a sentence is read from a table's cells, so that the text
// and the tables cannot disagree.
#pragma once

#include "forcedchoicefits.h"
#include "quality.h"
#include "rmtables.h"
#include "summary.h"
#include "summarytable.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ReportInput
{
    QStringList files;               // the results files read
    QStringList filters;             // "--session 1", "--participant P01", "--include practice", ...
    QString leftOut;                 // leftOutText(), or empty
    QStringList excluded;            // the IDs --exclude left out, that were in the files
    QList<AcrossLine> across;        // the table across participants
    QList<SummaryLine> allLines;     // every counted participant's "all" line per condition
    StatisticsTables statistics;     // ANOVA, contrasts, approach, numbers rounded as printed
    StatisticsTables statisticsFull; // the same tables, numbers in full: what the sentences use
    QList<QualityRow> quality;       // with the flags counted
    QList<ScreenRow> screen;
    QList<FitLine> fits; // forced-choice conditions, if any
    QString figure;      // the figure's file name, beside the report; empty: none
    double level = 0.95;
};

QString reportMarkdown(const ReportInput &input);

// APA's way with numbers: p as "p = .043" or "p < .001" (no leading zero, three decimals), a
// proportion such as η² without its leading zero (".63"), degrees of freedom whole or to three
// significant digits ("2.14", "12.8").
QString apaP(double p);
QString apaProportion(double value, int decimals = 2);
QString apaDf(double df);
// A table as Markdown (the printed cells, rounded), its text cells with | escaped.
QString markdownTable(const SummaryTable &table);
