// zelqor-summary: results files in, the illusion's size out, per participant or over participants,
// as a table, a CSV file and a plot.
#include "analysis/approach.h"
#include "analysis/forcedchoicefits.h"
#include "analysis/quality.h"
#include "analysis/repeatedtrials.h"
#include "analysis/rmtables.h"
#include "analysis/summaryoptions.h"
#include "analysis/summaryplot.h"
#include "analysis/summaryreport.h"
#include "analysis/summarytable.h"
#include "common/commandline.h"
#include "common/safesave.h"
#include "common/visibletext.h"
#include "record/design.h"
#include "record/resultsreader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <any>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Why standard output lost some of what was printed to it; empty while all went.
QString stdoutFailure;

bool print(std::FILE *stream, const QString &text)
{
    QString reason;
    if (writeStream(stream, text.toUtf8(), &reason))
        return true;
    if (stream == stdout && stdoutFailure.isEmpty())
        stdoutFailure = reason;
    return false;
}

void printError(const QString &line)
{
    print(stderr, QStringLiteral("zelqor-summary: %1\n").arg(line));
}

// The main output is what the tool is run for: one that did not all reach standard output is a
// failure, said on standard error.
int stdoutExitCode(int code)
{
    if (stdoutFailure.isEmpty())
        return code;
    printError(QStringLiteral("cannot write to standard output: %1").arg(stdoutFailure));
    return 1;
}

// With nothing to show, no output of this run is written; a file already under an output's name
// is left as it was, and said to be an earlier one.
int nothingToWrite(const SummaryOptions &options, const QString &why)
{
    printError(why);
    for (const auto &[option, path] :
         {std::pair{"--csv", options.csvPath}, std::pair{"--plot", options.plotPath},
          std::pair{"--csv-wide", options.csvWidePath}, std::pair{"--report", options.reportPath}}) {
        if (path.isEmpty())
            continue;
        if (QFileInfo::exists(path))
            printError(QStringLiteral("%1 %2 is not written: the file of that name is an earlier one, left as it was")
                           .arg(QLatin1String(option), path));
        else
            printError(QStringLiteral("%1 %2 is not written").arg(QLatin1String(option), path));
    }
    return 1;
}

QString trialsText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 trial") : QStringLiteral("%1 trials").arg(n);
}

// Why no trial counts, naming what chose them.
QString noTrialText(const SummaryOptions &options, qint64 read, qint64 chosen)
{
    if (read == 0)
        return QStringLiteral("no trial to count: the files hold no trial");
    QString participant = options.participant.value_or(QString());
    makePrintable(participant);
    if (options.participant && participant.isEmpty())
        participant = QStringLiteral("''");
    if (options.participant && chosen == 0 && !options.session)
        return QStringLiteral("no trial to count with --participant %1: none of the %2 read is that participant's")
            .arg(participant, trialsText(read));
    if (options.session && chosen == 0)
        return options.participant
                   ? QStringLiteral("no trial to count with --participant %1 --session %2: none of the %3 read is "
                                    "that participant's in that session")
                         .arg(participant, *options.session, trialsText(read))
                   : QStringLiteral("no trial to count with --session %1: none of the %2 read is of that session")
                         .arg(*options.session, trialsText(read));
    const QString which = options.participant
                              ? QStringLiteral("%1 of participant %2").arg(trialsText(chosen), participant)
                              : QStringLiteral("%1 read").arg(trialsText(chosen));
    return QStringLiteral("no trial to count: %1 %2 %3 left out (the line above says why; --include can count closed, "
                          "untouched and practice trials)")
        .arg(chosen == 1 ? QStringLiteral("the") : QStringLiteral("all"), which,
             chosen == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

// A picture's size as given, with its pixels when it is on paper.
QString sizeInPixels(const PlotMedium &medium)
{
    if (!medium.onPaper())
        return mediumText(medium);
    return QStringLiteral("%1 (%2x%3 pixels at %4 dpi)")
        .arg(mediumText(medium), QString::number(medium.pixels.width()), QString::number(medium.pixels.height()),
             QString::number(medium.dotsPerInch));
}

// What --exclude left out, in one line, and a warning for each ID that is in no file.
QStringList exclusionText(const QStringList &ids, const QHash<QString, qint64> &trials)
{
    QStringList lines, found;
    qint64 total = 0;
    for (const QString &id : ids) {
        if (trials.contains(id)) {
            found << visibleText(id);
            total += trials.value(id);
        } else {
            lines
                << QStringLiteral("warning: --exclude %1: no trial of that participant was read").arg(visibleText(id));
        }
    }
    if (!found.isEmpty())
        lines.prepend(QStringLiteral("excluded %1 (--exclude): their %2 are not counted")
                          .arg((found.size() == 1 ? QStringLiteral("participant ") : QStringLiteral("participants ")) +
                                   found.join(QStringLiteral(", ")),
                               trialsText(total)));
    return lines;
}

// Qt's platform layer warns when XDG_RUNTIME_DIR is unset (cron, ssh): nothing this tool uses.
void dropRuntimeDirWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    print(stderr, qFormatLogMessage(type, context, message) + u'\n');
}

// What the trials read for the first time came to: how many were read and how many the filters
// chose, each excluded participant's, and those left out by reason.
struct Counts
{
    qint64 read = 0, chosen = 0;
    QHash<QString, qint64> excluded; // the trials of each participant left out by --exclude
    TrialSelection selection;

    // Whether --participant and --session choose the trial.
    bool choose(const RecordedTrial &trial, const SummaryOptions &options)
    {
        ++read;
        if ((options.participant && trial.participant != *options.participant) ||
            (options.session && trial.session != *options.session))
            return false;
        ++chosen;
        return true;
    }
    // Whether --exclude leaves the chosen trial out.
    bool exclude(const RecordedTrial &trial, const SummaryOptions &options)
    {
        if (options.exclude.isEmpty() || !options.exclude.contains(trial.participant))
            return false;
        ++excluded[trial.participant];
        return true;
    }
    void add(const Counts &other)
    {
        read += other.read;
        chosen += other.chosen;
        for (auto it = other.excluded.cbegin(); it != other.excluded.cend(); ++it)
            excluded[it.key()] += it.value();
        selection.add(other.selection);
    }
};

} // namespace

int main(int argc, char *argv[])
{
#if defined(__GLIBC__)
    // The threads make and free a piece's rows again and again, megabytes at a time. glibc would
    // hand such blocks back to the kernel as they are freed (a mapping of their own, or a heap
    // trimmed back) and take them anew, page by page, for the next piece: they are kept instead.
    // At ten million rows that is 40,000 fewer page faults and about a tenth of the time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    qInstallMessageHandler(dropRuntimeDirWarning);
    holdClosedStandardStreams();
    // A reader that has gone (a pipe into head) makes the write fail, said and exit 1, instead of
    // ending the tool without a word.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    const SummaryCommandLine command = parseSummaryCommandLine(arguments);
    switch (command.action) {
    case SummaryAction::Help:
    case SummaryAction::Version:
        print(stdout, command.text);
        return stdoutExitCode(0);
    case SummaryAction::Error:
        print(stderr, QStringLiteral("zelqor-summary: %1\n\n%2").arg(command.text, command.usage));
        return 2;
    case SummaryAction::Run:
        break;
    }
    const SummaryOptions &options = command.options;

    // The outputs are checked before anything is read, so that a run that could not write them
    // fails at once and never after a long read.
    const SummaryFiles files = checkSummaryFiles(options);
    if (!files.error.isEmpty()) {
        printError(files.error);
        return 2;
    }
    for (const QString &warning : files.warnings)
        printError(warning);
    // The design (for QUEST+) is read before the results, so that a faulty one fails at once.
    std::optional<QList<Condition>> design;
    if (!options.designPath.isEmpty()) {
        QList<Condition> conditions;
        if (QString error; !readDesignFile(options.designPath, &conditions, &error)) {
            printError(error);
            return 2;
        }
        design = conditions;
    }

    // Every file is read and checked before anything is written. Each row is grouped as it is read,
    // so that memory grows with the groups, not with the rows; the trials themselves are kept only
    // for the plot per participant, which draws them.
    GroupedTrials groups(!options.plotPath.isEmpty() && !options.across);
    groups.setThreads(options.jobs);
    ForcedChoiceGroups forcedChoice;
    // A trial read from two files (a recovery file repeats its run's rows) counts once.
    RepeatedTrials repeated;
    Counts counts;
    std::optional<QualityTally> quality;
    const bool hasReport = !options.reportPath.isEmpty();
    if (options.quality || hasReport)
        quality.emplace();
    GroupedTrials excludedGroups; // with --quality, the adjustment trials --exclude left out
    // Where a chosen trial that --exclude keeps goes: an adjustment trial into `grouped`, a
    // forced-choice one to `forced`, the rest counted as left out.
    const auto admit = [&options](const RecordedTrial &trial, Counts &into, GroupedTrials &grouped,
                                  const auto &forced) {
        switch (into.selection.classify(trial, options.include)) {
        case TrialSelection::Admission::Adjustment:
            grouped.add(trial);
            break;
        case TrialSelection::Admission::ForcedChoice:
            forced();
            break;
        case TrialSelection::Admission::LeftOut:
            break;
        }
    };
    // What a trial read for the first time counts for, after the filters.
    const auto count = [&](const RecordedTrial &trial) {
        if (!counts.choose(trial, options))
            return;
        const bool isExcluded = counts.exclude(trial, options);
        if (quality)
            quality->add(trial, options.include, isExcluded);
        if (isExcluded) {
            // The screen still shows an excluded participant's PSEs beside the others'.
            if (quality && TrialSelection().admit(trial, options.include))
                excludedGroups.add(trial);
            return;
        }
        admit(trial, counts, groups, [&] { forcedChoice.add(trial); });
    };
    // The files are parsed piece by piece on several threads, and without the data-quality screen
    // each piece's adjustment trials are grouped there too (PieceTally); here the pieces come in
    // order. A piece whose every trial is read for the first time adds its groups and counts as a
    // whole, which is exactly what adding its trials one by one gives (the groups keep integer
    // sums); one that repeats trials read before has its first-time trials counted one by one.
    struct PieceTally
    {
        GroupedTrials groups;
        Counts counts;
        QList<qsizetype> forcedChoice; // the rows of forced-choice trials that count
        // The piece's runs and their trial numbers; none when a trial comes twice in it.
        std::optional<std::vector<RepeatedTrials::RunRows>> runs;
    };
    const PiecePrepare prepare = [&](qsizetype, const QList<RecordedTrial> &trials) -> std::any {
        auto tally = std::make_shared<PieceTally>(PieceTally{GroupedTrials(groups.keepsTrials()), {}, {}, {}});
        tally->runs = RepeatedTrials::runsOf(trials);
        for (qsizetype k = 0; k < trials.size(); ++k) {
            const RecordedTrial &trial = trials[k];
            if (tally->counts.choose(trial, options) && !tally->counts.exclude(trial, options))
                admit(trial, tally->counts, tally->groups, [&] { tally->forcedChoice << k; });
        }
        return tally;
    };
    const PieceSink takePiece = [&](qsizetype file, QList<RecordedTrial> &&trials, std::any &&prepared) {
        // Whether any trial of the piece was read before is asked of its runs as a whole.
        PieceTally *piece =
            prepared.has_value() ? std::any_cast<const std::shared_ptr<PieceTally> &>(prepared).get() : nullptr;
        if (piece && piece->runs && repeated.allFirstTime(*piece->runs, file)) {
            PieceTally &tally = *piece;
            groups.merge(std::move(tally.groups));
            counts.add(tally.counts);
            for (const qsizetype k : tally.forcedChoice)
                forcedChoice.add(trials[k]);
            return;
        }
        for (const RecordedTrial &trial : std::as_const(trials))
            if (repeated.firstTime(trial, file))
                count(trial);
    };
    const FileWarnings fileRead = [](qsizetype, const QStringList &warnings) {
        for (const QString &warning : warnings)
            print(stderr, warning + u'\n');
    };
    if (QString error; !readResultsPieces(files.inputs, ReadOptions{options.jobs}, quality ? PiecePrepare() : prepare,
                                          takePiece, fileRead, &error)) {
        print(stderr, error + u'\n');
        return 2;
    }
    for (const QString &warning : repeated.warnings(files.inputs))
        printError(warning);
    for (const QString &line : exclusionText(options.exclude, counts.excluded))
        printError(line);
    if (const QString leftOut = leftOutText(counts.selection); !leftOut.isEmpty())
        printError(leftOut);
    if (groups.groupCount() == 0 && forcedChoice.groupCount() == 0)
        return nothingToWrite(options, noTrialText(options, counts.read, counts.chosen));

    // The fits come first: the table across participants takes their PSEs, which need no interval.
    QList<FitLine> fits;
    if (forcedChoice.groupCount() > 0) {
        FitOptions fitOptions = options.fits;
        if (options.across)
            fitOptions.replicates = 0;
        else if (fitOptions.replicates > 0)
            printError(QStringLiteral("bootstrap of the forced-choice fits: %1 replicates, seed %2")
                           .arg(QString::number(fitOptions.replicates), QString::number(fitOptions.seed)));
        fitOptions.design = design;
        fits = forcedChoice.fit(fitOptions);
        for (const QString &warning : fitWarnings(fits))
            printError(warning);
        if (!design && !options.across && std::any_of(fits.cbegin(), fits.cend(), [](const FitLine &l) {
                return l.condition.method == Method::Quest;
            }))
            printError(QStringLiteral("quest_pse and quest_sigma are empty: QUEST+'s posterior is replayed on the grid "
                                      "of the design the sessions ran, which --design FILE gives"));
    }

    AcrossSummary across;
    SummaryTable acrossCells;
    TableRows table;
    if (options.across) {
        across = summariseAcross(groups, fittedPseLines(fits), options.level);
        for (const QString &warning : across.warnings)
            printError(warning);
        if (across.lines.isEmpty())
            return nothingToWrite(options,
                                  QStringLiteral("no condition with a participant who has trials from two starting "
                                                 "sizes: no line to show"));
        acrossCells = acrossTable(across.lines);
        table = rowsOf(acrossCells);
    } else {
        for (const QString &warning : unbalancedWarnings(groups))
            printError(warning);
        table = participantRows(groups);
    }
    for (const QString &warning : pooledWarnings(groups))
        printError(warning);

    // The plot's size is settled before anything is written: a picture too small for what it
    // shows is refused, never drawn blank. The picture is drawn into an image: no display is
    // needed or used. Qt's own options (-platform, ...) are not taken from the command line, so
    // that none of them can mean something else.
    std::unique_ptr<QGuiApplication> app;
    QList<SummaryLine> plotLines;
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    // The plot draws the adjustment trials, or the means across participants; beside it go the
    // forced-choice figures, per participant.
    const bool drawsPlot = !options.plotPath.isEmpty() && (options.across || groups.groupCount() > 0);
    struct Figure
    {
        QString path;
        FitFigure figure;
        PlotMedium medium;
    };
    QList<Figure> fitFigures;
    if (!options.plotPath.isEmpty() && !options.across)
        for (const FitFigure figure : {FitFigure::Fits, FitFigure::Tracks})
            if (!fitFigureLines(fits, figure).isEmpty())
                fitFigures.append({besidePlotPath(options.plotPath, figure), figure, {}});
    if (!options.plotPath.isEmpty() && !drawsPlot)
        printError(QStringLiteral("--plot: no adjustment trials to draw; %1 is not written").arg(options.plotPath));
    const PlotMedium askedMedium = plotMediumOf(options);
    PlotMedium plotMedium = askedMedium;
    PlotStyle plotStyle;
    if (drawsPlot || !fitFigures.isEmpty() || !options.reportPath.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
        QCoreApplication::setApplicationName(QStringLiteral("zelqor-summary"));
    }
    if (drawsPlot) {
        if (!options.across)
            plotLines = groups.lines();
        if (options.plotDegrees) {
            plotStyle.degrees = commonCalibration(options.across ? groups.lines() : plotLines,
                                                  options.across ? fits : QList<FitLine>());
            if (!plotStyle.degrees) {
                printError(QStringLiteral("--plot-units deg: the trials drawn do not all carry one calibration "
                                          "(px_per_mm and viewing_distance_mm, as zelqor --calibrate and "
                                          "--viewing-distance-mm record them); no axis in degrees can be drawn"));
                return 2;
            }
        }
        const QSize layout = askedMedium.layoutSize();
        const QSize needed = options.across
                                 ? neededAcrossPlotSize(across.lines, options.plotQuantity, layout, plotStyle)
                                 : neededPlotSize(plotLines, layout, plotStyle);
        const QString panels =
            options.across ? QStringLiteral("the plot") : QStringLiteral("%1 panels").arg(groups.groupCount());
        plotMedium = grownMedium(askedMedium, needed);
        if (plotMedium.pixels.width() > kMaxPlotSide || plotMedium.pixels.height() > kMaxPlotSide) {
            printError(QStringLiteral("--plot: %1 need a picture of %2, larger than %3x%3; choose fewer with "
                                      "--participant")
                           .arg(panels, sizeInPixels(plotMedium), QString::number(kMaxPlotSide)));
            return 2;
        }
        if (plotMedium.pixels != askedMedium.pixels && options.plotSizeGiven) {
            printError(QStringLiteral("--plot-size %1 is too small for %2 to be readable: %3 fits")
                           .arg(mediumText(askedMedium), panels, mediumText(plotMedium)));
            return 2;
        }
    }
    // The forced-choice figures take the plot's size and resolution, grown as far as their panels
    // need; their sides are in pixels only.
    if (options.plotDegrees && !fitFigures.isEmpty())
        printError(QStringLiteral("--plot-units deg: the forced-choice figures have no axis in degrees"));
    for (Figure &f : fitFigures) {
        f.medium = grownMedium(askedMedium, neededFitFigureSize(fits, f.figure, askedMedium.layoutSize()));
        if (f.medium.pixels.width() > kMaxPlotSide || f.medium.pixels.height() > kMaxPlotSide) {
            printError(QStringLiteral("--plot: the forced-choice groups need a picture of %1 for %2, larger than "
                                      "%3x%3; choose fewer with --participant")
                           .arg(sizeInPixels(f.medium), f.path, QString::number(kMaxPlotSide)));
            return 2;
        }
        if (f.medium.pixels != askedMedium.pixels)
            printError(QStringLiteral("--plot: %1 is drawn at %2 so that every panel is readable")
                           .arg(f.path, mediumText(f.medium)));
    }

    const TableOutput printTable = [](const QByteArray &piece) {
        if (!stdoutFailure.isEmpty())
            return;
        if (QString reason; !writeStream(stdout, piece, &reason))
            stdoutFailure = reason;
    };
    // Never written over: the inputs (checked above, and again at the moment of the save) and
    // this program.
    QList<FileIdentity> protectedFiles = files.inputIdentities;
    if (const auto program = programFileIdentity())
        protectedFiles << *program;
    if (files.design)
        protectedFiles << *files.design;
    auto writeOut = [&protectedFiles](const QString &path, const std::function<bool(QIODevice &)> &write) {
        switch (saveFileSafely(path, write, protectedFiles)) {
        case SaveResult::Saved:
            return true;
        case SaveResult::CannotCreate:
            printError(QStringLiteral("cannot write %1: it cannot be created or replaced").arg(path));
            return false;
        case SaveResult::WriteFailed:
            printError(QStringLiteral("cannot write %1: the write failed (is the disk full?)").arg(path));
            return false;
        }
        return false;
    };
    auto bytesOut = [](const QByteArray &bytes) {
        return [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); };
    };
    // The CSV (in full precision) is written while the table's widths are found, and the table
    // (rounded) printed after it. A CSV file that cannot be created still leaves the table printed.
    bool printed = false;
    // Forced-choice trials alone leave the adjustment table without a row: it is not printed, and
    // its CSV holds the header only.
    const bool adjustmentRows = options.across || groups.groupCount() > 0;
    const TableOutput noText = [](const QByteArray &) {};
    const TableOutput &printOut = adjustmentRows ? printTable : noText;
    if (!options.csvPath.isEmpty()) {
        const auto writeCsv = [&](QIODevice &device) {
            bool written = true;
            const TableOutput toFile = [&](const QByteArray &piece) {
                written = written && device.write(piece) == piece.size();
            };
            writeTable(table, printOut, &toFile);
            printed = true;
            return written;
        };
        const bool saved = writeOut(options.csvPath, writeCsv);
        if (!printed)
            writeTable(table, printOut);
        if (!saved)
            return stdoutExitCode(1);
    } else {
        writeTable(table, printOut);
    }
    if (!options.csvWidePath.isEmpty() && !writeOut(options.csvWidePath, bytesOut(tableCsv(wideTable(across.lines)))))
        return 1;
    if (!fits.isEmpty() && !options.across) {
        SummaryTable fitCells = fitTable(fits);
        print(stdout, (adjustmentRows ? QStringLiteral("\nForced-choice fits\n") : QString()) + tableText(fitCells));
        if (!options.csvPath.isEmpty() &&
            !writeOut(statisticsCsvPath(options.csvPath, QStringLiteral("fits")), bytesOut(tableCsv(fitCells))))
            return 1;
    }
    if (options.anova || options.contrasts || options.approach) {
        const auto statisticsIn = [&](NumberStyle style) {
            StatisticsTables tables =
                statisticsTables(across.lines, options.anova, options.contrasts, options.level, style);
            if (options.approach) {
                const StatisticsTables approach = approachStatistics(groups.lines(), options.level, style);
                tables.tables << approach.tables;
                tables.warnings << approach.warnings;
            }
            return tables;
        };
        const StatisticsTables statistics = statisticsIn(NumberStyle::Rounded);
        for (const QString &warning : statistics.warnings)
            printError(warning);
        print(stdout, statisticsText(statistics));
        if (!options.csvPath.isEmpty()) {
            const StatisticsTables full = statisticsIn(NumberStyle::Full);
            for (const StatisticsTable &t : full.tables) {
                const QByteArray csv = tableCsv(t.table);
                if (!writeOut(statisticsCsvPath(options.csvPath, t.suffix), bytesOut(csv)))
                    return 1;
            }
        }
    }
    const QString formatName = options.plotFormat == PlotFormat::Png ? QStringLiteral("PNG") : QStringLiteral("SVG");
    QList<ScreenRow> screen;
    QList<QualityRow> qualityRows;
    QList<SummaryLine> countedLines; // every group's "all" line, for the screen and the report
    if (quality)
        countedLines = groups.allLines();
    if (quality) {
        screen = pseScreen(summariseAcross(excludedGroups, fittedPseLines(fits) + countedLines, options.level).lines,
                           options.exclude);
        qualityRows = quality->rows();
        countFlags(qualityRows, screen);
    }
    if (options.quality) {
        const SummaryTable qualityCells = qualityTable(qualityRows), screenCells = screenTable(screen);
        print(stdout, QStringLiteral("\nData quality per participant and session (nothing is left out but by "
                                     "--exclude)\n") +
                          tableText(qualityCells) +
                          QStringLiteral("\nEach participant's PSE against the condition's median (flagged: more "
                                         "than %1 median absolute deviations from it)\n")
                              .arg(kOutlyingMads) +
                          (screen.isEmpty() ? QStringLiteral("(none)\n") : tableText(screenCells)));
        if (!options.csvPath.isEmpty() &&
            (!writeOut(statisticsCsvPath(options.csvPath, QStringLiteral("quality")),
                       bytesOut(tableCsv(qualityCells))) ||
             !writeOut(statisticsCsvPath(options.csvPath, QStringLiteral("screen")), bytesOut(tableCsv(screenCells)))))
            return 1;
    }
    if (hasReport) {
        ReportInput report;
        report.files = files.inputs;
        if (options.participant)
            report.filters << QStringLiteral("--participant ") + *options.participant;
        if (options.session)
            report.filters << QStringLiteral("--session ") + *options.session;
        if (options.include.closed || options.include.untouched || options.include.practice) {
            QStringList kinds;
            for (const auto &[on, name] :
                 {std::pair{options.include.closed, "closed"}, std::pair{options.include.untouched, "untouched"},
                  std::pair{options.include.practice, "practice"}})
                if (on)
                    kinds << QLatin1String(name);
            report.filters << QStringLiteral("--include ") + kinds.join(u',');
        }
        report.leftOut = leftOutText(counts.selection);
        for (const QString &id : options.exclude)
            if (counts.excluded.contains(id))
                report.excluded << id;
        report.across = across.lines;
        report.allLines = countedLines;
        for (const NumberStyle style : {NumberStyle::Rounded, NumberStyle::Full}) {
            StatisticsTables tables = statisticsTables(across.lines, true, true, options.level, style);
            tables.tables << approachStatistics(groups.lines(), options.level, style).tables;
            (style == NumberStyle::Full ? report.statisticsFull : report.statistics) = tables;
        }
        report.quality = qualityRows;
        report.screen = screen;
        report.fits = fits;
        report.level = options.level;
        // The figure beside the report, at the size its plot needs.
        const QString figurePath = reportFigurePath(options.reportPath);
        const QSize figureSize = neededAcrossPlotSize(across.lines, PlotQuantity::Pse, QSize(900, 560));
        std::optional<QByteArray> figure;
        if (figureSize.width() <= kMaxPlotSide && figureSize.height() <= kMaxPlotSide)
            figure = encodePlot(
                PlotFormat::Png, figureSize, QStringLiteral("zelqor-summary --across"),
                [&](QPainter &painter) { drawAcrossPlot(painter, across.lines, PlotQuantity::Pse, figureSize); });
        if (figure)
            report.figure = figurePath.section(u'/', -1);
        else
            printError(QStringLiteral("--report: the figure could not be drawn; the report has none"));
        if (figure && !writeOut(figurePath, bytesOut(*figure)))
            return 1;
        if (!writeOut(options.reportPath, bytesOut(reportMarkdown(report).toUtf8())))
            return 1;
    }
    if (drawsPlot) {
        const QSize layout = plotMedium.layoutSize();
        const auto draw = [&](QPainter &painter) {
            if (options.across)
                drawAcrossPlot(painter, across.lines, options.plotQuantity, layout, plotStyle);
            else
                drawPlot(painter, plotLines, layout, plotStyle);
        };
        const auto picture = encodePlot(
            options.plotFormat, plotMedium,
            options.across ? QStringLiteral("zelqor-summary --across") : QStringLiteral("zelqor-summary"), draw);
        if (!picture) {
            printError(QStringLiteral("cannot encode the plot as %1").arg(formatName));
            return 1;
        }
        if (!writeOut(options.plotPath, bytesOut(*picture)))
            return 1;
    }
    for (const Figure &f : std::as_const(fitFigures)) {
        const QSize layout = f.medium.layoutSize();
        const auto picture = encodePlot(options.plotFormat, f.medium, QStringLiteral("zelqor-summary"),
                                        [&](QPainter &painter) { drawFitFigure(painter, fits, f.figure, layout); });
        if (!picture) {
            printError(QStringLiteral("cannot encode %1 as %2").arg(f.path, formatName));
            return 1;
        }
        if (!writeOut(f.path, bytesOut(*picture)))
            return 1;
    }
    // Everything has been written, flushed and closed. A large study's groups are millions of
    // small allocations, and freeing them one by one takes longer than the kernel takes to drop
    // the whole memory at once (0.8 s of 10 at ten million rows): the tool ends here.
    std::_Exit(stdoutExitCode(0));
}
