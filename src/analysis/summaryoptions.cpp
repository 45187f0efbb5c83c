/*
 * Turns the program's arguments into checked options, or into a text to show instead, and then
 * works out which files a run would read and write. Parsing comes first and stops at the first
 * problem, leaving an action and a message in the result. The file check takes the options of a
 * successful parse and compares inputs, design and outputs by identity rather than by spelling, so
 * that no output lands on an input, on the design or on another output. Derived names, such as
 * those of the extra CSV tables and the report's figure, go through the same comparison as the
 * names the user typed.
 */
#include "summaryoptions.h"

#include "common/commandline.h"
#include "common/intfield.h"
#include "rmtables.h"

#include <QCommandLineParser>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <limits>
#include <utility>

namespace {

// The lower bounds for a size given in pixels. A size in millimetres is held to the bounds below
// instead, and shares with this one just the upper limit kMaxPlotSide, checked once its pixels are
// known.
constexpr int kMinPlotWidth = 200, kMinPlotHeight = 150;
// A picture on paper, in millimetres: from a stamp to a poster.
constexpr double kMinPlotMm = 20, kMaxPlotMm = 1000;
// Beyond these a run would take days, or the tracks could never have so many reversals.
constexpr qulonglong kMaxFitReplicates = 100000, kMaxFitJobs = 1024, kMaxReversalsUsed = 10000;

// Both the parser's description and the marker by which parseSummaryCommandLine() finds where to
// cut Qt's help text. The two uses must see the same characters, hence one function returning one
// string, built at the first call. Qt prints a description as it stands, so the line breaks are
// set by hand here.
const QString &description()
{
    static const QString text = QStringLiteral(
        "Summarises zelqor results files: per participant and condition (its name, test side, inducing side\n"
        "and test position), and within that per starting size and for all trials, the number of trials n,\n"
        "the mean adjusted size, its sample standard deviation (n - 1; empty for one trial), the point of\n"
        "subjective equality (PSE), the constant error CE = PSE - test side and the illusion's magnitude\n"
        "100 * CE / test side in %.\n"
        "Per starting size the PSE is the mean. For all trials it is the mean of the starting sizes' means,\n"
        "which cancels the bias of approaching from above or below, however many trials each had; a group\n"
        "with one starting size only is flagged (balanced 0) and named in a warning.\n"
        "Where every row of a group carries px_per_mm, the PSE and CE are also given in mm, and with\n"
        "viewing_distance_mm in degrees of visual angle, 2 * atan(size / (2 * distance)).\n"
        "A trial counts when it ended with the Next-trial button, the comparison was changed at least once\n"
        "and it is no practice trial (--include keeps the others); one without an integer adjusted size\n"
        "never counts. How many were left out, and why, is said on standard error.\n"
        "With --across, one line per condition over participants: each participant's balanced PSE, their\n"
        "mean, SD, SEM and confidence interval (Student's t), the mean CE with its interval, and a\n"
        "one-sample t-test of CE against 0 (t, df, two-sided p). A participant with one starting size only\n"
        "in a condition is left out of it with a warning; with fewer than two participants the interval and\n"
        "the test are empty.\n"
        "Forced-choice trials (constant stimuli, staircase, QUEST+) are left out of those statistics and\n"
        "fitted instead, per participant and condition: the maximum-likelihood psychometric function\n"
        "P(larger) = lapse + (1 - 2 lapse) F((side - pse) / sigma), its PSE, its JND sigma F^-1(0.75), the\n"
        "log-likelihood, the deviance, a parametric bootstrap's intervals (at --level, 95 %) and goodness of\n"
        "fit, for a staircase the mean side at the last reversals of both tracks, and with --design for\n"
        "QUEST+ the posterior mean of pse and sigma replayed from the answers, in a table of their own.\n"
        "With --across each participant's fitted PSE counts as their PSE in that condition.");
    return text;
}

// Where a path's file is or would be: the file itself when it exists, else its folder and name.
// Two paths that give the same place write the same file.
struct Place
{
    // Set when the path exists; folder and name then stay empty, since the identity alone decides.
    std::optional<FileIdentity> file;
    // Filled for a path that does not exist yet, and empty even then when its folder cannot be
    // identified.
    std::optional<FileIdentity> folder;
    QByteArray name;
    bool operator==(const Place &other) const
    {
        // As soon as one side exists, the identities decide: an existing file never equals a
        // missing one, because a filled optional differs from an empty one.
        if (file || other.file)
            return file == other.file;
        // Both files are missing here. The folder has to be known: two empty folders would
        // otherwise compare equal, and files of the same name in two different unidentified
        // folders would pass for one.
        return folder && folder == other.folder && name == other.name;
    }
};

// Finds the identity of the file or, for one still to be written, that of its folder plus the last
// part of the path. Identifying the folder makes different spellings agree: "out.csv" and
// "./out.csv" both give the current folder and the name "out.csv".
Place placeOf(const QString &path)
{
    Place place;
    place.file = fileIdentity(path);
    if (!place.file) {
        // The split is made on the file system's own bytes, and the folder part is decoded again
        // just for the lookup.
        const QByteArray native = QFile::encodeName(path);
        const qsizetype slash = native.lastIndexOf('/');
        // Three cases: "out.csv" has no slash and lies in ".", "/out.csv" has its slash at 0 and
        // lies in "/", where left(0) would give an empty path, and "data/out.csv" lies in "data".
        place.folder = fileIdentity(QFile::decodeName(slash < 0    ? QByteArray(".")
                                                      : slash == 0 ? QByteArray("/")
                                                                   : native.left(slash)));
        // Without a slash the index is -1, so this takes the path from 0, which is the whole of
        // it.
        place.name = native.mid(slash + 1);
    }
    return place;
}

} // namespace

// Declares the options, builds the usage text, then reads the values one by one into line.options.
// An option that depends on another is read after it: --plot-y needs the plot's path and --across,
// a size on paper needs --plot-dpi, and --plot-units needs the quantity --plot-y chose. Keep that
// order when adding options. `arguments` starts with the program's name, as
// QCommandLineParser::parse() expects.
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
    const QCommandLineOption include(
        QStringLiteral("include"),
        QStringLiteral("Also counts these trials, any of closed, untouched, practice, comma-separated."),
        QStringLiteral("KINDS"));
    const QCommandLineOption across(QStringLiteral("across"),
                                    QStringLiteral("One line per condition over participants instead of one per "
                                                   "participant."));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("The intervals' level, between 0 and 1 (default 0.95): the "
                                                  "confidence intervals with --across, the fits' bootstrap intervals "
                                                  "without."),
                                   QStringLiteral("L"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Also writes the table to OUT as CSV."),
                                 QStringLiteral("OUT"));
    const QCommandLineOption plot(QStringLiteral("plot"),
                                  QStringLiteral("Draws the summary to OUT.png or OUT.svg: per participant the "
                                                 "trials, one panel per participant and condition; with --across "
                                                 "the means against the inducing side."),
                                  QStringLiteral("OUT"));
    const QCommandLineOption plotY(QStringLiteral("plot-y"),
                                   QStringLiteral("With --across, what the plot shows: pse (the default) or ce-pct, "
                                                  "the illusion in % of the test side."),
                                   QStringLiteral("WHAT"));
    const QCommandLineOption plotSize(QStringLiteral("plot-size"),
                                      QStringLiteral("The picture's size in pixels (default 900x560), or on paper "
                                                     "in millimetres, such as 85x60mm."),
                                      QStringLiteral("WxH"));
    // The plot on paper and its second axis.
    const QCommandLineOption plotDpi(QStringLiteral("plot-dpi"),
                                     QStringLiteral("With --plot-size in millimetres, the resolution in dots per "
                                                    "inch, %1 to %2 (default %3).")
                                         .arg(kMinPlotDpi)
                                         .arg(kMaxPlotDpi)
                                         .arg(kDefaultPlotDpi),
                                     QStringLiteral("N"));
    const QCommandLineOption plotUnits(QStringLiteral("plot-units"),
                                       QStringLiteral("px (the default), or deg: a second axis in degrees of visual "
                                                      "angle beside the sizes, from the files' calibration."),
                                       QStringLiteral("UNITS"));
    const QCommandLineOption anova(QStringLiteral("anova"),
                                   QStringLiteral("With --across, also a repeated-measures ANOVA of the PSE per test "
                                                  "side."));
    const QCommandLineOption contrasts(QStringLiteral("contrasts"),
                                       QStringLiteral("With --across, also the trend over the inducing sides, the "
                                                      "paired comparisons, Cohen's dz and the slopes "
                                                      "over participants."));
    const QCommandLineOption approach(QStringLiteral("approach"),
                                      QStringLiteral("With --across, also the direction-of-approach effect per "
                                                     "condition."));
    const QCommandLineOption fit(QStringLiteral("fit"),
                                 QStringLiteral("The forced-choice fits' function: probit (the default) or logit."),
                                 QStringLiteral("F"));
    // The limit of 0.1 is written out in this text, while the check below and its message take it
    // from kMaxFitLapse, so a change of the constant has to be made here too.
    const QCommandLineOption lapse(QStringLiteral("lapse"),
                                   QStringLiteral("The fits' lapse rate: 0 (the default), a fixed value up to 0.1, or "
                                                  "free (fitted in 0 to 0.1)."),
                                   QStringLiteral("L"));
    const QCommandLineOption bootstrap(QStringLiteral("bootstrap"),
                                       QStringLiteral("The fits' bootstrap replicates (default 1000; 0: no interval)."),
                                       QStringLiteral("B"));
    // The upper end is 2^64 - 1, the largest value of the 64-bit type the seed is read into.
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("The bootstrap's seed, 0 to 18446744073709551615 (default %1).").arg(kDefaultFitSeed),
        QStringLiteral("S"));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Threads for reading the files, making the tables and the "
                                                 "fits' bootstrap (default: as many as the machine has); the "
                                                 "output is the same for any."),
                                  QStringLiteral("N"));
    const QCommandLineOption reversals(QStringLiteral("reversals-used"),
                                       QStringLiteral("A staircase's estimate: the mean of each track's last K "
                                                      "reversals (default 6)."),
                                       QStringLiteral("K"));
    // The design the sessions ran, for QUEST+'s posterior replayed from the answers.
    const QCommandLineOption design(QStringLiteral("design"),
                                    QStringLiteral("The design file the sessions ran: QUEST+ groups get the posterior "
                                                   "mean of pse and sigma replayed from their answers on its grid."),
                                    QStringLiteral("FILE"));
    // The options have to be registered before helpText() is called below, or the usage text would
    // not list them.
    parser.addOptions({help,  version,  participant, include,   across,   level,    csv,   plot,
                       plotY, plotSize, anova,       contrasts, approach, fit,      lapse, bootstrap,
                       seed,  jobs,     reversals,   design,    plotDpi,  plotUnits});
    // Sessions, exclusions, data quality, the wide table and the report.
    const QCommandLineOption session(QStringLiteral("session"),
                                     QStringLiteral("Only the trials of session N (as the results file writes it)."),
                                     QStringLiteral("N"));
    const QCommandLineOption exclude(QStringLiteral("exclude"),
                                     QStringLiteral("Leaves these participants out of every table, comma-separated; "
                                                    "--quality still lists them."),
                                     QStringLiteral("IDS"));
    const QCommandLineOption quality(QStringLiteral("quality"),
                                     QStringLiteral("Also the data quality per participant and session, and a screen "
                                                    "of each PSE against its condition's median."));
    const QCommandLineOption csvWide(QStringLiteral("csv-wide"),
                                     QStringLiteral("With --across, writes one row per participant with one PSE "
                                                    "column per condition to OUT as CSV."),
                                     QStringLiteral("OUT"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("With --across, writes a Markdown report to OUT.md: the design and "
                                                   "sample, every table, the results in APA style, and the figure "
                                                   "beside it (OUT-across.png)."),
                                    QStringLiteral("OUT.md"));
    parser.addOptions({session, exclude, quality, csvWide, report});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Results files written by zelqor."),
                                 QStringLiteral("FILE..."));

    SummaryCommandLine line;
    // The usage line names the program as its user types it, whatever path started it (and
    // whether or not a QCoreApplication exists to tell the parser one).
    const QString qtHelp = parser.helpText();
    // What Qt puts before the description, its own usage line included, is dropped by cutting at
    // the description's first character; the list of options after it is kept.
    line.usage =
        QStringLiteral("Usage: zelqor-summary [options] FILE...\n") + qtHelp.mid(qtHelp.indexOf(description()));
    // Added after the cut, so that the exit codes end the text. The usage is complete before the
    // arguments are parsed and is therefore present in the result of a failed parse as well.
    line.usage += QStringLiteral("\nExit codes: 0 done, 1 no trial to count or an output that could not be written\n"
                                 "(standard output included), 2 bad usage, a file that cannot be read or written,\n"
                                 "or a plot size too small for what it shows.\n");
    // Marks the result as an error and returns a copy of it, so that each check can end the
    // function in one statement. Options read up to then remain in the copy; the action has to be
    // looked at before they are used.
    auto fail = [&line](const QString &message) {
        line.action = SummaryAction::Error;
        line.text = message;
        return line;
    };

    // parse() reports a problem to its caller, where process() would print it and end the program
    // itself.
    if (!parser.parse(arguments))
        return fail(parserMessage(parser.errorText()));
    // Help and version are answered before the checks that follow, so they need no results file.
    // An unknown option beside them has already failed in parse(). With both given, help wins.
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
    // value() gives the last of several values, so without this check an earlier one would be
    // dropped silently.
    if (const QString name = repeatedOption(parser); !name.isEmpty())
        return fail(QStringLiteral("option --%1 is given more than once").arg(name));

    // A reference into the result: what is stored through it is already in place when `line` is
    // returned.
    SummaryOptions &o = line.options;
    o.files = parser.positionalArguments();
    if (o.files.isEmpty())
        return fail(QStringLiteral("no results file given"));
    if (parser.isSet(participant))
        o.participant = parser.value(participant);
    // An empty name is refused here because an empty path afterwards stands for an option that was
    // not given. A null character is refused because a system call would take the name to end
    // there.
    for (const auto &[option, path] : {std::pair{&csv, &o.csvPath}, std::pair{&plot, &o.plotPath}}) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if (path->isEmpty() || path->contains(QChar(u'\0')))
            return fail(QStringLiteral("--%1: not a file name").arg(option->names().first()));
    }
    // A size ending in mm is left for later, since its pixels depend on --plot-dpi.
    if (parser.isSet(plotSize) && !parser.value(plotSize).endsWith(u"mm")) {
        // Two to five digits a side, so toInt() cannot overflow. The pattern ends in \z because $
        // would also match before a final line break.
        static const QRegularExpression pattern(QStringLiteral("^([0-9]{2,5})x([0-9]{2,5})\\z"));
        const auto m = pattern.match(parser.value(plotSize));
        // A text that does not match gives 0, which lies below the minimum, so the one range check
        // refuses it too: "900x560" passes, while "199x560" and "900 x 560" do not.
        const int width = m.hasMatch() ? m.captured(1).toInt() : 0;
        const int height = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (width < kMinPlotWidth || height < kMinPlotHeight || width > kMaxPlotSide || height > kMaxPlotSide)
            return fail(QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHT from %2x%3 to %4x%4")
                            .arg(parser.value(plotSize), QString::number(kMinPlotWidth),
                                 QString::number(kMinPlotHeight), QString::number(kMaxPlotSide)));
        o.plotSize = QSize(width, height);
        o.plotSizeGiven = true;
    }
    if (!o.plotPath.isEmpty()) {
        // The format follows the name, so that the file opens as what it says it is.
        if (o.plotPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            o.plotFormat = PlotFormat::Png;
        else if (o.plotPath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
            o.plotFormat = PlotFormat::Svg;
        else
            return fail(QStringLiteral("--plot: '%1' ends neither in .png nor in .svg").arg(o.plotPath));
    }
    if (parser.isSet(include)) {
        // The parts are compared exactly, without trimming or folding case. An empty part, as
        // after the comma in "closed,", matches none of the kinds and is refused.
        for (const QString &kind : parser.value(include).split(u',')) {
            if (kind == u"closed")
                o.include.closed = true;
            else if (kind == u"untouched")
                o.include.untouched = true;
            else if (kind == u"practice")
                o.include.practice = true;
            else
                return fail(QStringLiteral("--include: '%1' is none of closed, untouched, practice").arg(kind));
        }
    }
    o.across = parser.isSet(across);
    o.anova = parser.isSet(anova);
    o.contrasts = parser.isSet(contrasts);
    o.approach = parser.isSet(approach);
    // --across has been read just above; this check and the next rely on that.
    if (o.approach && !o.across)
        return fail(QStringLiteral("--approach goes with --across"));
    // With both given and --across missing, the message names --anova.
    if ((o.anova || o.contrasts) && !o.across)
        return fail(QStringLiteral("--%1 goes with --across")
                        .arg(o.anova ? QStringLiteral("anova") : QStringLiteral("contrasts")));
    // An option that would change nothing is refused: its user meant something by it.
    if (parser.isSet(level)) {
        // Three tests follow. 0.95 passes them all. "abc" is read as 0 and fails the first, as do
        // 0 and 1 themselves. 0.9999999 lies between 0 and 1 but shows as 1 with six digits, so it
        // fails the second. The term 0.5 + value / 2 is the upper quantile of a two-sided
        // interval, 0.975 for 0.95, and it must not round to 1.
        const QString text = parser.value(level);
        const double value = parseDecimal(text, 0, 1).value_or(0);
        if (!(value > 0 && value < 1))
            return fail(QStringLiteral("--level: '%1' is not a number between 0 and 1, such as 0.95").arg(text));
        // The table shows the level to six digits: one that shows as 1 would stand beside
        // intervals of another level, or none (the t quantile of 1 is infinite).
        if (QLocale::c().toString(value, 'g', 6) == u"1" || !(0.5 + value / 2 < 1))
            return fail(QStringLiteral("--level: '%1' is too close to 1 to be shown apart from it (at most 0.999999)")
                            .arg(text));
        // Kept twice: for the confidence intervals over participants, and for the fits' bootstrap
        // intervals.
        o.level = value;
        o.fits.level = value;
    }
    // Another reference into the result, to the part of the options that concerns the fits.
    FitOptions &f = o.fits;
    if (parser.isSet(fit)) {
        const auto link = linkFromName(parser.value(fit).toStdString());
        if (!link)
            return fail(QStringLiteral("--fit: '%1' is neither probit nor logit").arg(parser.value(fit)));
        f.psychometric.link = *link;
    }
    if (parser.isSet(lapse)) {
        // The word is tried before the number. With "free" the stored lapse value is left as it
        // was and the mode alone changes; a number sets both.
        const QString text = parser.value(lapse);
        if (text == u"free") {
            f.psychometric.lapseMode = LapseMode::Free;
        } else if (const std::optional<double> value = parseDecimal(text, 0, kMaxFitLapse)) {
            f.psychometric.lapseMode = LapseMode::Fixed;
            f.psychometric.lapse = *value;
        } else {
            return fail(QStringLiteral("--lapse: '%1' is neither free nor a number from 0 to %2")
                            .arg(text, QString::number(kMaxFitLapse)));
        }
    }
    // An option's whole number from `low` to `high`; none, with `wholeError` saying why, otherwise.
    QString wholeError;
    // A lambda cannot end the function around it, so it hands back an empty optional and leaves
    // the message in wholeError for the caller to pass to fail(). The option's first name goes
    // into the message, so an option with a short and a long name should list first the one to be
    // shown.
    auto whole = [&parser, &wholeError](const QCommandLineOption &option, std::uint64_t low,
                                        std::uint64_t high) -> std::optional<std::uint64_t> {
        const std::optional<std::uint64_t> read = parseWholeNumber(parser.value(option), low, high);
        if (!read)
            wholeError = QStringLiteral("--%1: %2")
                             .arg(option.names().first(), notAWholeNumber(parser.value(option), low, high));
        return read;
    };
    if (parser.isSet(bootstrap)) {
        // 0 is allowed and means no bootstrap, which the check of --level below takes into
        // account. The limit of 100000 keeps the conversion to int in range.
        const auto value = whole(bootstrap, 0, kMaxFitReplicates);
        if (!value)
            return fail(wholeError);
        f.replicates = int(*value);
    }
    if (parser.isSet(seed)) {
        // The whole 64-bit range is allowed, so the value stays unsigned and is not converted to
        // int.
        const auto value = whole(seed, 0, std::numeric_limits<std::uint64_t>::max());
        if (!value)
            return fail(wholeError);
        f.seed = *value;
    }
    if (parser.isSet(jobs)) {
        // The range starts at 1: the default number of threads is had by leaving the option out,
        // not by giving 0.
        const auto value = whole(jobs, 1, kMaxFitJobs);
        if (!value)
            return fail(wholeError);
        f.jobs = int(*value);
        // The same number goes to the fits' own options and to the program's, so that one --jobs
        // governs both.
        o.jobs = f.jobs;
    }
    if (parser.isSet(reversals)) {
        const auto value = whole(reversals, 1, kMaxReversalsUsed);
        if (!value)
            return fail(wholeError);
        f.reversalsUsed = int(*value);
    }
    // Without --across the level is the fits' bootstrap intervals'; with none, it changes nothing.
    if (parser.isSet(level) && !o.across && f.replicates == 0)
        return fail(QStringLiteral("--level goes with --across or with the fits' bootstrap, which --bootstrap 0 turns "
                                   "off"));

    // The design, for QUEST+.
    if (parser.isSet(design)) {
        // Refused with --across before the path is looked at, so the message is about the
        // combination even when the name is bad as well.
        if (o.across)
            return fail(QStringLiteral("--design goes with the table per participant, not with --across"));
        o.designPath = parser.value(design);
        if (o.designPath.isEmpty() || o.designPath.contains(QChar(u'\0')))
            return fail(QStringLiteral("--design: not a file name"));
    }
    if (parser.isSet(plotY)) {
        // plotPath is non-empty exactly when --plot was given, since an empty name was refused
        // above.
        if (!o.across || o.plotPath.isEmpty())
            return fail(QStringLiteral("--plot-y goes with --across and --plot"));
        const QString what = parser.value(plotY);
        if (what == u"pse")
            o.plotQuantity = PlotQuantity::Pse;
        else if (what == u"ce-pct")
            o.plotQuantity = PlotQuantity::ConstantErrorPercent;
        else
            return fail(QStringLiteral("--plot-y: '%1' is neither pse nor ce-pct").arg(what));
    }

    // The plot on paper and its second axis.
    if (parser.isSet(plotDpi)) {
        // The first test matters because --plot-dpi can come without any --plot-size; resolution
        // means nothing for a size already in pixels.
        if (!parser.isSet(plotSize) || !parser.value(plotSize).endsWith(u"mm"))
            return fail(QStringLiteral("--plot-dpi goes with a --plot-size in millimetres, such as 85x60mm"));
        const auto value = whole(plotDpi, kMinPlotDpi, kMaxPlotDpi);
        if (!value)
            return fail(wholeError);
        // Has to be stored before the size on paper is worked out below, which reads it from the
        // options. Without the option the default resolution stays in place.
        o.plotDpi = int(*value);
    }
    if (parser.isSet(plotSize) && parser.value(plotSize).endsWith(u"mm")) {
        // Up to four digits a side with at most two decimals, as in "85x60mm" or "85.5x60mm". The
        // decimal sign is a point.
        static const QRegularExpression pattern(
            QStringLiteral("^([0-9]{1,4}(?:\\.[0-9]{1,2})?)x([0-9]{1,4}(?:\\.[0-9]{1,2})?)mm\\z"));
        const auto m = pattern.match(parser.value(plotSize));
        // The C locale reads the point as the decimal sign whatever the user's locale is. No match
        // gives 0, which the range check refuses.
        const double width = m.hasMatch() ? QLocale::c().toDouble(m.captured(1)) : 0;
        const double height = m.hasMatch() ? QLocale::c().toDouble(m.captured(2)) : 0;
        if (width < kMinPlotMm || height < kMinPlotMm || width > kMaxPlotMm || height > kMaxPlotMm)
            return fail(QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHTmm from %2x%2mm to %3x%3mm")
                            .arg(parser.value(plotSize), QString::number(kMinPlotMm), QString::number(kMaxPlotMm)));
        // A size within the limits on paper can still be too many pixels, so the second limit is
        // checked after the conversion. At 25.4 mm to the inch, 85 mm at 300 dpi are about 1004
        // pixels; doubling the resolution doubles each side.
        const PlotMedium medium = paperMedium(QSizeF(width, height), o.plotDpi);
        if (medium.pixels.width() > kMaxPlotSide || medium.pixels.height() > kMaxPlotSide)
            return fail(QStringLiteral("--plot-size %1 at %2 dpi is %3x%4 pixels, larger than %5x%5")
                            .arg(parser.value(plotSize), QString::number(o.plotDpi),
                                 QString::number(medium.pixels.width()), QString::number(medium.pixels.height()),
                                 QString::number(kMaxPlotSide)));
        // A non-empty size here is what marks the plot as one on paper: plotMediumOf() tells the
        // two kinds apart by it. The pixel branch above leaves it untouched.
        o.plotMillimetres = medium.millimetres;
        o.plotSize = medium.pixels;
        o.plotSizeGiven = true;
    }
    if (parser.isSet(plotUnits)) {
        if (o.plotPath.isEmpty())
            return fail(QStringLiteral("--plot-units goes with --plot"));
        const QString units = parser.value(plotUnits);
        // Naming px changes nothing, as it is the default; it is accepted so that it can be given
        // explicitly.
        if (units == u"deg")
            o.plotDegrees = true;
        else if (units != u"px")
            return fail(QStringLiteral("--plot-units: '%1' is neither px nor deg").arg(units));
        // Percentages of the test side have no counterpart in degrees. The quantity was settled
        // when --plot-y was read, so this check has to stay below it.
        if (o.plotDegrees && o.plotQuantity == PlotQuantity::ConstantErrorPercent)
            return fail(QStringLiteral("--plot-units deg goes with sizes, not with --plot-y ce-pct"));
    }

    // Sessions, exclusions, data quality, the wide table and the report.
    if (parser.isSet(session)) {
        const QString text = parser.value(session);
        // The upper bound has nine digits and fits an int. 0 counts as a session number.
        const std::optional<int> number = parseWholeNumber(text, 0, 999'999'999);
        if (!number)
            return fail(QStringLiteral("--session: '%1' is not a session number").arg(text));
        o.session = QString::number(*number); // as the file writes it: 01 is 1
    }
    if (parser.isSet(exclude)) {
        // The IDs are taken as they stand between the commas: "a, b" names "a" and " b" with its
        // space. "a,,b" is refused for its empty part, and so is a comma at the end.
        for (const QString &id : parser.value(exclude).split(u',')) {
            if (id.isEmpty())
                return fail(QStringLiteral("--exclude: an empty participant ID in '%1'").arg(parser.value(exclude)));
            // An ID given twice is kept once, in the place where it first came.
            if (!o.exclude.contains(id))
                o.exclude << id;
        }
    }
    o.quality = parser.isSet(quality);
    // As for --csv and --plot above, a name is refused when empty, so that an empty path means not
    // given. These two also need --across, which is checked after the name.
    for (const auto &[option, path] : {std::pair{&csvWide, &o.csvWidePath}, std::pair{&report, &o.reportPath}}) {
        if (!parser.isSet(*option))
            continue;
        *path = parser.value(*option);
        if (path->isEmpty() || path->contains(QChar(u'\0')))
            return fail(QStringLiteral("--%1: not a file name").arg(option->names().first()));
        if (!o.across)
            return fail(QStringLiteral("--%1 goes with --across").arg(option->names().first()));
    }
    // reportFigurePath() cuts three characters off this name without looking at them, so the
    // ending has to be ensured here.
    if (!o.reportPath.isEmpty() && !o.reportPath.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        return fail(QStringLiteral("--report: '%1' does not end in .md").arg(o.reportPath));
    // Reached when nothing failed: the action is still the one the result was created with, and
    // just the options have been filled in.
    return line;
}

// Rebuilds the medium from the stored options, so a caller need not know which way the size was
// given. plotMillimetres is empty unless the size was given on paper; then its resolution counts
// too.
PlotMedium plotMediumOf(const SummaryOptions &options)
{
    if (options.plotMillimetres.isEmpty())
        return pixelMedium(options.plotSize);
    return paperMedium(options.plotMillimetres, options.plotDpi);
}

// Replaces the ending by the figure's: "study.md" gives "study-across.png", and "study.MD" the
// same. The path must end in .md in either case, as the parser ensures; chopped() must not be
// asked for more characters than there are.
QString reportFigurePath(const QString &reportPath)
{
    return reportPath.chopped(3) + QStringLiteral("-across.png");
}

// Collects the inputs first, then lists the outputs the options may lead to, then checks each
// output against the inputs, the design and the outputs before it. The first conflict ends the
// check with its text in `error`; a repeated input gives just a warning. It expects options that
// parsed without an error.
SummaryFiles checkSummaryFiles(const SummaryOptions &options)
{
    SummaryFiles files;
    QStringList firstNames; // for each identity in inputIdentities, the name it was first given as
    for (const QString &path : options.files) {
        // A path that cannot be identified skips the comparison but still goes into the inputs, so
        // a missing file is not dropped unnoticed here.
        const auto identity = fileIdentity(path);
        if (identity) {
            // The same trials twice would count twice in every mean.
            if (const qsizetype k = files.inputIdentities.indexOf(*identity); k >= 0) {
                files.warnings
                    << QStringLiteral("warning: %1 is the same file as %2; it is read once").arg(path, firstNames[k]);
                continue;
            }
            // These two lists grow together, so an index into one is valid in the other. They can
            // be shorter than the inputs: with "missing.csv" and "a.csv", where the first does not
            // exist, there are two inputs but one identity, at index 0 and named "a.csv".
            files.inputIdentities << *identity;
            firstNames << path;
        }
        files.inputs << path;
    }
    // Stays empty when no design was given or its file cannot be identified.
    if (!options.designPath.isEmpty())
        files.design = fileIdentity(options.designPath);

    struct Output
    {
        // The option to name in a message, which for a derived file is the one that causes it to
        // be written.
        const char *option;
        QString path;
    };
    // The order matters for the messages: when two outputs clash, the later one is refused and the
    // earlier one is named as its counterpart.
    QList<Output> outputs;
    if (!options.csvPath.isEmpty())
        outputs.append({"--csv", options.csvPath});
    if (!options.plotPath.isEmpty())
        outputs.append({"--plot", options.plotPath});
    // Written only when there are forced-choice trials, but checked in any case: which the files
    // hold is known only once they are read.
    if (!options.csvPath.isEmpty() && !options.across)
        outputs.append({"--csv", statisticsCsvPath(options.csvPath, QStringLiteral("fits"))});
    // Likewise the forced-choice figures beside the plot.
    if (!options.plotPath.isEmpty() && !options.across)
        for (const FitFigure figure : {FitFigure::Fits, FitFigure::Tracks})
            outputs.append({"--plot", besidePlotPath(options.plotPath, figure)});
    // Each table of statistics has a file of its own beside the CSV, and its suffix decides which
    // option a message names. A suffix that is neither "anova" nor "approach" is put down to
    // --contrasts, so a new kind of table needs a case of its own here.
    if (!options.csvPath.isEmpty())
        for (const QString &suffix : statisticsCsvSuffixes(options.anova, options.contrasts, options.approach))
            outputs.append({suffix == u"anova"      ? "--anova"
                            : suffix == u"approach" ? "--approach"
                                                    : "--contrasts",
                            statisticsCsvPath(options.csvPath, suffix)});
    // Without --csv the quality tables have no file, and there is nothing to check.
    if (!options.csvPath.isEmpty() && options.quality)
        for (const char *suffix : {"quality", "screen"})
            outputs.append({"--quality", statisticsCsvPath(options.csvPath, QLatin1String(suffix))});
    if (!options.csvWidePath.isEmpty())
        outputs.append({"--csv-wide", options.csvWidePath});
    // A report means two files, the text and its figure. With --plot study-across.png and --report
    // study.md, the figure's name equals the plot's, and the loop below refuses it although the
    // user never typed it twice.
    if (!options.reportPath.isEmpty()) {
        outputs.append({"--report", options.reportPath});
        outputs.append({"--report", reportFigurePath(options.reportPath)});
    }
    // Comparing each output with those before it covers each pair once.
    for (qsizetype k = 0; k < outputs.size(); ++k) {
        const Output &out = outputs[k];
        auto refuse = [&](const QString &why) {
            files.error = QStringLiteral("%1 %2: %3").arg(QLatin1String(out.option), out.path, why);
            return files;
        };
        // A FIFO would hang the save, and a device (/dev/null) would be replaced by a file.
        if (const QString problem = saveTargetProblem(out.path); !problem.isEmpty())
            return refuse(problem);
        // Made after the check of the target, and compared by identity where the output already
        // exists, so another spelling of an input's path is recognised too.
        const Place place = placeOf(out.path);
        if (place.file)
            if (const qsizetype input = files.inputIdentities.indexOf(*place.file); input >= 0)
                return refuse(QStringLiteral("the same file as the input %1").arg(firstNames[input]));
        // The output's own identity is tested first: for a file still to be made and a design not
        // given both are empty, and two empty optionals compare equal.
        if (place.file && place.file == files.design)
            return refuse(QStringLiteral("the same file as the design %1").arg(options.designPath));
        // placeOf() also settles outputs that do not exist yet: two names for one new file agree
        // in folder and name.
        for (qsizetype j = 0; j < k; ++j)
            if (placeOf(outputs[j].path) == place)
                return refuse(
                    QStringLiteral("the same file as %1 %2").arg(QLatin1String(outputs[j].option), outputs[j].path));
    }
    // With no conflict `error` is left as it was created, and the inputs, their identities and the
    // warnings are complete.
    return files;
}
