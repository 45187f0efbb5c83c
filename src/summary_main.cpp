// zelqor-summary: results files in, the illusion's size out, per participant or over participants,
// as a table, a CSV file and a plot.
#include "analysis/approach.h"
#include "analysis/rmtables.h"
#include "analysis/summaryoptions.h"
#include "analysis/summaryplot.h"
#include "analysis/summarytable.h"
#include "common/safesave.h"
#include "record/resultsreader.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void printError(const QString &line)
{
    print(stderr, QStringLiteral("zelqor-summary: %1\n").arg(line));
}

// Qt's platform layer warns when XDG_RUNTIME_DIR is unset (cron, ssh): nothing this tool uses.
void dropRuntimeDirWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    print(stderr, qFormatLogMessage(type, context, message) + u'\n');
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(dropRuntimeDirWarning);
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    const SummaryCommandLine command = parseSummaryCommandLine(arguments);
    switch (command.action) {
    case SummaryAction::Help:
    case SummaryAction::Version:
        print(stdout, command.text);
        return 0;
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

    // Every file is read and checked before anything is written. Each row is grouped as it is read,
    // so that memory grows with the groups, not with the rows; the trials themselves are kept only
    // for the plot per participant, which draws them.
    GroupedTrials groups(!options.plotPath.isEmpty() && !options.across);
    TrialSelection selection;
    const TrialSink take = [&](const RecordedTrial &trial) {
        if (options.participant && trial.participant != *options.participant)
            return;
        if (selection.admit(trial, options.include))
            groups.add(trial);
    };
    for (const QString &file : files.inputs) {
        const ResultsReading reading = readResultsFile(file, take);
        if (!reading.ok()) {
            print(stderr, reading.error + u'\n');
            return 2;
        }
        for (const QString &warning : reading.warnings)
            print(stderr, warning + u'\n');
    }
    if (const QString leftOut = leftOutText(selection); !leftOut.isEmpty())
        printError(leftOut);
    if (groups.groupCount() == 0) {
        print(stdout, QStringLiteral("no trials\n"));
        return 0;
    }

    AcrossSummary across;
    SummaryTable acrossCells;
    TableRows table;
    if (options.across) {
        across = summariseAcross(groups, options.level);
        for (const QString &warning : across.warnings)
            printError(warning);
        if (across.lines.isEmpty()) {
            print(stdout, QStringLiteral("no condition with a participant who has trials from two starting sizes\n"));
            return 0;
        }
        acrossCells = acrossTable(across.lines);
        table = rowsOf(acrossCells);
    } else {
        for (const QString &warning : unbalancedWarnings(groups))
            printError(warning);
        table = participantRows(groups);
    }

    const TableOutput printOut = [](const QByteArray &piece) {
        std::fwrite(piece.constData(), 1, static_cast<size_t>(piece.size()), stdout);
    };
    // Never written over: the inputs (checked above, and again at the moment of the save) and
    // this program.
    QList<FileIdentity> protectedFiles = files.inputIdentities;
    if (const auto program = programFileIdentity())
        protectedFiles << *program;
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
    // The CSV is written while the table's widths are found, and the table printed after it. A CSV
    // file that cannot be created still leaves the table printed.
    bool printed = false;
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
            return 1;
    } else {
        writeTable(table, printOut);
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
    if (!options.plotPath.isEmpty()) {
        // The plot is drawn into an image: no display is needed or used. Qt's own options
        // (-platform, ...) are not taken from the command line, so that none of them can mean
        // something else.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;
        char *qtArgv[] = {argv[0], nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        QCoreApplication::setApplicationName(QStringLiteral("zelqor-summary"));
        const QList<SummaryLine> lines = options.across ? QList<SummaryLine>() : groups.lines();
        const auto draw = [&](QPainter &painter) {
            if (options.across)
                drawAcrossPlot(painter, across.lines, options.plotQuantity, options.plotSize);
            else
                drawPlot(painter, lines, options.plotSize);
        };
        const auto picture = encodePlot(
            options.plotFormat, options.plotSize,
            options.across ? QStringLiteral("zelqor-summary --across") : QStringLiteral("zelqor-summary"), draw);
        if (!picture) {
            printError(QStringLiteral("cannot encode the plot as %1")
                           .arg(options.plotFormat == PlotFormat::Png ? QStringLiteral("PNG") : QStringLiteral("SVG")));
            return 1;
        }
        if (!writeOut(options.plotPath, bytesOut(*picture)))
            return 1;
    }
    return 0;
}
