// zelqor-summary: results files in, the illusion's size out, as a table, a CSV file and a plot.
#include "analysis/summary.h"
#include "analysis/summaryplot.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

bool saveAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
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
    // The plot is drawn into an image: no display is needed or used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelqor-summary"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELQOR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Summarises zelqor results files: per participant, test side and inducing side, and within that per\n"
        "starting size and for all trials, the number of trials n, the mean adjusted size, its sample standard\n"
        "deviation (n - 1; empty for one trial), the point of subjective equality (PSE), the constant error\n"
        "CE = PSE - test side and the illusion's magnitude 100 * CE / test side in %.\n"
        "Per starting size the PSE is the mean. For all trials it is the mean of the starting sizes' means,\n"
        "which cancels the bias of approaching from above or below, however many trials each had.\n"
        "Where every row of a group carries px_per_mm, the PSE and CE are also given in mm, and with\n"
        "viewing_distance_mm in degrees of visual angle, 2 * atan(size / (2 * distance)).\n"
        "Trials whose adjustment field held no integer are left out."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption participant(QStringLiteral("participant"),
                                         QStringLiteral("Only this participant's trials."), QStringLiteral("ID"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Also writes the table to OUT as CSV."),
                                 QStringLiteral("OUT"));
    const QCommandLineOption plot(QStringLiteral("plot"),
                                  QStringLiteral("Draws the trials, one panel per participant and condition, to "
                                                 "OUT.png."),
                                  QStringLiteral("OUT.png"));
    const QCommandLineOption plotSize(QStringLiteral("plot-size"),
                                      QStringLiteral("The picture's size in pixels (default 900x560)."),
                                      QStringLiteral("WxH"));
    parser.addOptions({participant, csv, plot, plotSize});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Results files written by zelqor."),
                                 QStringLiteral("FILE..."));

    auto usageError = [&](const QString &message) {
        print(stderr, QStringLiteral("zelqor-summary: %1\n\n%2").arg(message, parser.helpText()));
        return 2;
    };
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usageError(QStringLiteral("no results file given"));
    QSize size(900, 560);
    if (parser.isSet(plotSize)) {
        const auto m = QRegularExpression(QStringLiteral("^([0-9]{2,5})x([0-9]{2,5})$")).match(parser.value(plotSize));
        if (!m.hasMatch() || m.captured(1).toInt() < 200 || m.captured(2).toInt() < 150 ||
            m.captured(1).toInt() > 10000 || m.captured(2).toInt() > 10000)
            return usageError(QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHT from 200x150 to 10000x10000")
                                  .arg(parser.value(plotSize)));
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }

    // Every file is read and checked before anything is written.
    QList<TrialResult> rows;
    for (const QString &file : files) {
        QString error;
        if (!readResultsFile(file, &rows, &error)) {
            print(stderr, error + u'\n');
            return 2;
        }
    }
    if (parser.isSet(participant)) {
        const QString id = parser.value(participant);
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const TrialResult &r) { return r.participant != id; }),
                   rows.end());
    }
    const QList<SummaryLine> lines = summarise(rows);
    if (lines.isEmpty()) {
        print(stdout, QStringLiteral("no trials\n"));
        return 0;
    }

    print(stdout, summaryTable(lines));
    auto writeOut = [](const QString &path, const QByteArray &bytes) {
        QString error;
        if (saveAtomically(path, bytes, &error))
            return true;
        print(stderr, QStringLiteral("zelqor-summary: cannot write %1\n").arg(error));
        return false;
    };
    if (parser.isSet(csv) && !writeOut(parser.value(csv), summaryCsv(lines)))
        return 1;
    if (parser.isSet(plot)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!drawPlot(lines, size).save(&buffer, "PNG")) {
            print(stderr, QStringLiteral("zelqor-summary: cannot encode the plot as PNG\n"));
            return 1;
        }
        if (!writeOut(parser.value(plot), png))
            return 1;
    }
    return 0;
}
