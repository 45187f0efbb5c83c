// zelqor-summary: results files in, the illusion's size out, per participant or over participants,
// as a table, a CSV file and a plot.
#include "analysis/summary.h"
#include "analysis/summaryoptions.h"
#include "analysis/summaryplot.h"
#include "common/safesave.h"
#include "session/resultsreader.h"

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

    // The plot is drawn into an image: no display is needed or used. Qt's own options (-platform,
    // ...) are not taken from the command line, so that none of them can mean something else.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqor-summary"));

    // Every file is read and checked before anything is written.
    QList<RecordedTrial> rows;
    for (const QString &file : files.inputs) {
        const ResultsReading reading = readResultsFile(file);
        if (!reading.ok()) {
            print(stderr, reading.error + u'\n');
            return 2;
        }
        for (const QString &warning : reading.warnings)
            print(stderr, warning + u'\n');
        rows += reading.trials;
    }
    if (options.participant) {
        const QString &id = *options.participant;
        rows.erase(
            std::remove_if(rows.begin(), rows.end(), [&](const RecordedTrial &r) { return r.participant != id; }),
            rows.end());
    }
    const TrialSelection selection = selectTrials(rows, options.include);
    if (const QString leftOut = leftOutText(selection); !leftOut.isEmpty())
        printError(leftOut);
    const QList<SummaryLine> lines = summarise(selection.counted);
    if (lines.isEmpty()) {
        print(stdout, QStringLiteral("no trials\n"));
        return 0;
    }

    AcrossSummary across;
    SummaryTable table;
    if (options.across) {
        across = summariseAcross(lines, options.level);
        for (const QString &warning : across.warnings)
            printError(warning);
        if (across.lines.isEmpty()) {
            print(stdout, QStringLiteral("no condition with a participant who has trials from two starting sizes\n"));
            return 0;
        }
        table = acrossTable(across.lines);
    } else {
        for (const QString &warning : unbalancedWarnings(lines))
            printError(warning);
        table = participantTable(lines);
    }

    print(stdout, tableText(table));
    // Never written over: the inputs (checked above, and again at the moment of the save) and
    // this program.
    QList<FileIdentity> protectedFiles = files.inputIdentities;
    if (const auto program = programFileIdentity())
        protectedFiles << *program;
    auto writeOut = [&protectedFiles](const QString &path, const QByteArray &bytes) {
        const SaveResult result = saveFileSafely(
            path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); }, protectedFiles);
        switch (result) {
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
    if (!options.csvPath.isEmpty() && !writeOut(options.csvPath, tableCsv(table)))
        return 1;
    if (!options.plotPath.isEmpty()) {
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
        if (!writeOut(options.plotPath, *picture))
            return 1;
    }
    return 0;
}
