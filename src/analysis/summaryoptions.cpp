#include "summaryoptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace {

constexpr int kMinPlotWidth = 200, kMinPlotHeight = 150, kMaxPlotSide = 10000;

const QString &description()
{
    static const QString text = QStringLiteral(
        "Summarises zelqor results files: per participant, test side and inducing side, and within that per\n"
        "starting size and for all trials, the number of trials n, the mean adjusted size, its sample standard\n"
        "deviation (n - 1; empty for one trial), the point of subjective equality (PSE), the constant error\n"
        "CE = PSE - test side and the illusion's magnitude 100 * CE / test side in %.\n"
        "Per starting size the PSE is the mean. For all trials it is the mean of the starting sizes' means,\n"
        "which cancels the bias of approaching from above or below, however many trials each had.\n"
        "Where every row of a group carries px_per_mm, the PSE and CE are also given in mm, and with\n"
        "viewing_distance_mm in degrees of visual angle, 2 * atan(size / (2 * distance)).\n"
        "Trials whose adjustment field held no integer are left out.");
    return text;
}

// Where a path's file is or would be: the file itself when it exists, else its folder and name.
// Two paths that give the same place write the same file.
struct Place
{
    std::optional<FileIdentity> file;
    std::optional<FileIdentity> folder;
    QByteArray name;
    bool operator==(const Place &other) const
    {
        if (file || other.file)
            return file == other.file;
        return folder && folder == other.folder && name == other.name;
    }
};

Place placeOf(const QString &path)
{
    Place place;
    place.file = fileIdentity(path);
    if (!place.file) {
        const QByteArray native = QFile::encodeName(path);
        const qsizetype slash = native.lastIndexOf('/');
        place.folder = fileIdentity(QFile::decodeName(slash < 0    ? QByteArray(".")
                                                      : slash == 0 ? QByteArray("/")
                                                                   : native.left(slash)));
        place.name = native.mid(slash + 1);
    }
    return place;
}

} // namespace

SummaryCommandLine parseSummaryCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    // Our own help and version options: addHelpOption() would offer --help-all, which lists Qt's
    // options, and this tool takes none of them.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Prints this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Prints the version and exits."));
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
    parser.addOptions({help, version, participant, csv, plot, plotSize});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Results files written by zelqor."),
                                 QStringLiteral("FILE..."));

    SummaryCommandLine line;
    // The usage line names the program as its user types it, whatever path started it (and
    // whether or not a QCoreApplication exists to tell the parser one).
    const QString qtHelp = parser.helpText();
    line.usage =
        QStringLiteral("Usage: zelqor-summary [options] FILE...\n") + qtHelp.mid(qtHelp.indexOf(description()));
    line.usage += QStringLiteral("\nExit codes: 0 done, 1 an output could not be written, 2 bad usage or a file that\n"
                                 "cannot be read or written.\n");
    auto fail = [&line](const QString &message) {
        line.action = SummaryAction::Error;
        line.text = message;
        return line;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        line.action = SummaryAction::Help;
        line.text = line.usage;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = SummaryAction::Version;
        line.text = QStringLiteral("zelqor-summary %1\n").arg(QStringLiteral(ZELQOR_VERSION));
        return line;
    }
    // Each option once: a second value would silently win otherwise.
    for (const QString &name : parser.optionNames())
        if (parser.optionNames().count(name) > 1)
            return fail(QStringLiteral("option --%1 is given more than once").arg(name));

    SummaryOptions &o = line.options;
    o.files = parser.positionalArguments();
    if (o.files.isEmpty())
        return fail(QStringLiteral("no results file given"));
    if (parser.isSet(participant))
        o.participant = parser.value(participant);
    for (const auto &[option, path] : {std::pair{&csv, &o.csvPath}, std::pair{&plot, &o.plotPath}}) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if (path->isEmpty() || path->contains(QChar(u'\0')))
            return fail(QStringLiteral("--%1: not a file name").arg(option->names().first()));
    }
    if (parser.isSet(plotSize)) {
        static const QRegularExpression pattern(QStringLiteral("^([0-9]{2,5})x([0-9]{2,5})$"));
        const auto m = pattern.match(parser.value(plotSize));
        const int width = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int height = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (width < kMinPlotWidth || height < kMinPlotHeight || width > kMaxPlotSide || height > kMaxPlotSide)
            return fail(QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHT from %2x%3 to %4x%4")
                            .arg(parser.value(plotSize), QString::number(kMinPlotWidth),
                                 QString::number(kMinPlotHeight), QString::number(kMaxPlotSide)));
        o.plotSize = QSize(width, height);
    }
    return line;
}

SummaryFiles checkSummaryFiles(const SummaryOptions &options)
{
    SummaryFiles files;
    QStringList firstNames; // for each identity in inputIdentities, the name it was first given as
    for (const QString &path : options.files) {
        const auto identity = fileIdentity(path);
        if (identity) {
            // The same trials twice would count twice in every mean.
            if (const qsizetype k = files.inputIdentities.indexOf(*identity); k >= 0) {
                files.warnings
                    << QStringLiteral("warning: %1 is the same file as %2; it is read once").arg(path, firstNames[k]);
                continue;
            }
            files.inputIdentities << *identity;
            firstNames << path;
        }
        files.inputs << path;
    }

    struct Output
    {
        const char *option;
        QString path;
    };
    QList<Output> outputs;
    if (!options.csvPath.isEmpty())
        outputs.append({"--csv", options.csvPath});
    if (!options.plotPath.isEmpty())
        outputs.append({"--plot", options.plotPath});
    for (qsizetype k = 0; k < outputs.size(); ++k) {
        const Output &out = outputs[k];
        auto refuse = [&](const QString &why) {
            files.error = QStringLiteral("%1 %2: %3").arg(QLatin1String(out.option), out.path, why);
            return files;
        };
        // A FIFO would hang the save, and a device (/dev/null) would be replaced by a file.
        if (const QString problem = saveTargetProblem(out.path); !problem.isEmpty())
            return refuse(problem);
        const Place place = placeOf(out.path);
        if (place.file)
            if (const qsizetype input = files.inputIdentities.indexOf(*place.file); input >= 0)
                return refuse(QStringLiteral("the same file as the input %1").arg(firstNames[input]));
        for (qsizetype j = 0; j < k; ++j)
            if (placeOf(outputs[j].path) == place)
                return refuse(
                    QStringLiteral("the same file as %1 %2").arg(QLatin1String(outputs[j].option), outputs[j].path));
    }
    return files;
}
