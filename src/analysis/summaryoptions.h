// zelqor-summary's command line: what each option means, how its value is checked, and the help;
// then the files it names, checked on the disk before any is read or written.
#pragma once

#include "common/safesave.h"
#include "forcedchoicefits.h"
#include "summary.h"
#include "summaryplot.h"

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

struct SummaryOptions
{
    QStringList files; // the results files, in the order given
    std::optional<QString> participant;
    TrialInclusion include;                  // --include: what counts beyond the default
    bool across = false;                     // one line per condition over participants
    double level = 0.95;                     // of every interval (across participants, the fits'); 0 < level < 1
    bool anova = false;                      // --anova: the repeated-measures ANOVA, with --across
    bool contrasts = false;                  // --contrasts: trends, pairs, effect sizes, slopes, with --across
    bool approach = false;                   // --approach: the direction-of-approach effect, with --across
    QString csvPath;                         // empty: no CSV
    QString plotPath;                        // empty: no plot
    PlotFormat plotFormat = PlotFormat::Png; // from the plot's name
    PlotQuantity plotQuantity = PlotQuantity::Pse;
    QSize plotSize{900, 560};
    bool plotSizeGiven = false; // else the picture grows where its panels need more room
    int jobs = 0;               // --jobs: threads for reading, the tables and the fits' bootstrap; 0: one per core
    // The forced-choice fits: --fit, --lapse, --bootstrap, --seed, --jobs, --reversals-used, and
    // --level for their intervals. Their design's conditions are read from designPath.
    FitOptions fits;
    QString designPath; // --design: the design file the sessions ran, for QUEST+; empty: none
    // The plot on paper and its second axis: --plot-size WxHmm (plotSize then holds its pixels),
    // --plot-dpi, --plot-units.
    QSizeF plotMillimetres; // empty: the size is in pixels
    int plotDpi = kDefaultPlotDpi;
    bool plotDegrees = false; // --plot-units deg

    // Sessions, exclusions, data quality, the wide table and the report.
    std::optional<QString> session; // --session N: only that session's trials (N as the file writes it)
    QStringList exclude;            // --exclude ID,...: participants not counted anywhere
    bool quality = false;           // --quality: the data-quality tables
    QString csvWidePath;            // --csv-wide: one row per participant, one PSE column per condition
    QString reportPath;             // --report: the Markdown report, its figure beside it
};

// The picture the options ask for: in pixels, or on paper.
PlotMedium plotMediumOf(const SummaryOptions &options);

// Where the report's figure goes: "out/report.md" gives "out/report-across.png".
QString reportFigurePath(const QString &reportPath);

enum class SummaryAction { Run, Help, Version, Error };

struct SummaryCommandLine
{
    SummaryAction action = SummaryAction::Run;
    SummaryOptions options;
    QString text;  // the help, the version line, or the one-line error
    QString usage; // the help, shown after an error
};

// The arguments as the program got them, the program's name first (which the help never shows:
// it always says zelqor-summary). Qt's own options are not among them.
SummaryCommandLine parseSummaryCommandLine(const QStringList &arguments);

// The files of a command line as they are on the disk.
struct SummaryFiles
{
    QStringList inputs;                  // each file once, in the order first given
    QList<FileIdentity> inputIdentities; // of the inputs that exist
    std::optional<FileIdentity> design;  // of --design's file, when it exists: never written over
    QStringList warnings;                // one line for each file given again
    // Why an output must not be written, in one line: it is not a regular file (or nothing yet),
    // or it is an input or the other output. Empty when every output may be written.
    QString error;
};

SummaryFiles checkSummaryFiles(const SummaryOptions &options);
