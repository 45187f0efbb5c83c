/*
 * Turns the program's arguments into a CommandLine: either text to print with the action that
 * calls for it, or filled Options for a run. parseCommandLine declares the options, parses once,
 * answers help and version, then checks values and combinations one after another. The first check
 * that fails returns through fail, so the order of the checks decides which message the user sees.
 * Paths given as options are only stored while parsing; loadInstructions reads the instruction
 * file in a separate step. participantProblem and knownLanguage hold the rules for an ID and a
 * language apart from the parser.
 */
#include "options.h"

#include "common/intfield.h"
#include "common/smallfile.h"
#include "common/visibletext.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Upper bounds for --trials and --session, which both start at 1. The same constants go into the
// check and into its error text, so the two cannot drift apart.
constexpr int kMaxTrials = 1000000;
constexpr int kMaxSession = 1000000;
constexpr qint64 kMaxInstructionsBytes = 64 * 1024;

} // namespace

// The returned text completes a sentence that begins "the ID", as in "--participant: the ID is
// empty", so a new reason must be worded to follow those words.
QString participantProblem(const QString &participant)
{
    if (participant.isEmpty())
        return QStringLiteral("is empty");
    // The ID becomes part of a file name in defaultResultsPath: "a/b" would give data/a/b_1_..., a
    // file in another folder. The backslash is refused on every platform, though it separates
    // folders only on Windows.
    if (participant.contains(u'/') || participant.contains(u'\\'))
        return QStringLiteral("holds a path separator");
    // IDs that print the same must be the same ID, or one participant would be two in the summary.
    if (const QString problem = nameLookalikeProblem(participant); !problem.isEmpty())
        return problem;
    // Compares the whole ID, so "P.1" gets past this test and only the two bare directory names
    // are stopped.
    if (participant == u"." || participant == u"..")
        return QStringLiteral("is not a name");
    return {};
}

// Builds the path only; no folder is made and no existing file is looked for. ID P07 in session 2
// at 14:05:09 gives a name that begins data/P07_2_ and ends -140509.csv. The time goes down to the
// second, so two calls within one second for the same ID and session give the same path.
QString defaultResultsPath(const QString &participant, int session, const QDateTime &now)
{
    // One arg() call with three strings fills the places in a single pass. Chained calls would
    // also replace a "%2" that is part of the participant's ID.
    return QStringLiteral("data/%1_%2_%3.csv")
        .arg(participant, QString::number(session), now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

// An exact, case-sensitive match: "EN", "en_US" and the empty string are all unknown. Options uses
// the empty string for a language not given, so test for that before calling this.
bool knownLanguage(const QString &language)
{
    return language == u"ja" || language == u"en";
}

// On failure only *error is written and *text keeps what it held; on success *error is left alone.
// A file with nothing but white space succeeds with an empty text.
bool readInstructions(const QString &path, QString *text, QString *error)
{
    // The size limit applies to the file's bytes, before any trimming. UTF-8 has to be asked for
    // here, because QString::fromUtf8 does not fail on invalid bytes but puts replacement
    // characters in their place.
    const SmallFile file = readSmallFile(path, kMaxInstructionsBytes, SmallFileText::Utf8);
    if (!file.ok()) {
        *error = file.error;
        return false;
    }
    *text = QString::fromUtf8(file.bytes).trimmed();
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return true;
}

// Adds the option's name to the reason that readInstructions left in *error, so a caller that got
// the path elsewhere can use readInstructions and name its own source.
bool loadInstructions(const QString &path, QString *text, QString *error)
{
    if (readInstructions(path, text, error))
        return true;
    *error = QStringLiteral("--instructions: ") + *error;
    return false;
}

// Returns by value and prints nothing. For an Error, options holds whatever was read before the
// failed check, so look at action before using it.
CommandLine parseCommandLine(const QStringList &arguments, const QString &version)
{
    // Each option is a named object because the checks further down pass it to isSet() and
    // value(), and put its address in lists of options that exclude each other.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures the Zelqor size illusion by the method of adjustment.\n"
                       "Without options the window runs as designed and records nothing."));
    // Help and version are declared like the other options, and the branches after parse() act on
    // them. They are the only two with a short name.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Prints this help and exits."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Prints the version and exits."));
    // The last argument, the value's name, is what makes the parser expect a value. Options
    // declared without one, such as --observer or --check, are plain flags.
    const QCommandLineOption results(QStringLiteral("results"),
                                     QStringLiteral("Appends one row per finished trial to FILE (CSV)."),
                                     QStringLiteral("FILE"));
    // The file name pattern in this text repeats the one in defaultResultsPath; change them
    // together.
    const QCommandLineOption participant(
        QStringLiteral("participant"),
        QStringLiteral("The participant's ID for every row. Without --results, records to "
                       "data/<ID>_<session>_<yyyyMMdd-HHmmss>.csv."),
        QStringLiteral("ID"));
    // The 1 promised here is not filled in by this function: Options::session stays empty when the
    // option is absent, so a session not given can be told from an explicit 1.
    const QCommandLineOption session(QStringLiteral("session"),
                                     QStringLiteral("The session number for every row (1 when not given)."),
                                     QStringLiteral("N"));
    // The bounds in this text are typed out, while the check uses kMinPxPerMm and kMaxPxPerMm. A
    // change to the constants needs a change here, and likewise for the viewing distance and the
    // separation.
    const QCommandLineOption pxPerMm(
        QStringLiteral("px-per-mm"),
        QStringLiteral("The screen's pixels per millimetre (0.5 to 100), written to every row."), QStringLiteral("X"));
    const QCommandLineOption distance(
        QStringLiteral("viewing-distance-mm"),
        QStringLiteral("The observer's viewing distance in mm (50 to 100000), written to every row."),
        QStringLiteral("D"));
    const QCommandLineOption trials(
        QStringLiteral("trials"),
        QStringLiteral("Ends the session after N trials with a message; OK closes the program."), QStringLiteral("N"));
    const QCommandLineOption schedule(
        QStringLiteral("schedule"),
        QStringLiteral("random (a fair coin per trial, the default) or balanced (each starting size equally "
                       "often: over the session with --trials, else in blocks of 10)."),
        QStringLiteral("KIND"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seeds the starting sizes (unsigned 64-bit); the same seed gives "
                                                 "the same starts. Default: drawn from the clock."),
                                  QStringLiteral("S"));
    const QCommandLineOption keyRepeat(
        QStringLiteral("key-repeat"),
        QStringLiteral("A held arrow key steps on press, after DELAY ms, then every INTERVAL ms, whatever the "
                       "desktop's repeat rate."),
        QStringLiteral("DELAY,INTERVAL"));
    const QCommandLineOption screen(QStringLiteral("screen"),
                                    QStringLiteral("Shows the window on that screen (see --list-screens)."),
                                    QStringLiteral("NAME|INDEX"));
    const QCommandLineOption listScreens(QStringLiteral("list-screens"),
                                         QStringLiteral("Lists the screens and exits."));
    const QCommandLineOption observer(
        QStringLiteral("observer"),
        QStringLiteral("Shows the observer only the two figures, full screen on white, instead of the window: "
                       "arrow keys adjust, Enter or Space ends the trial, Esc twice ends the session."));
    const QCommandLineOption separation(
        QStringLiteral("separation-px"),
        QStringLiteral("With --observer: the distance between the figures' centres in device pixels (at least "
                       "400; default 424, as in the window)."),
        QStringLiteral("D"));
    const QCommandLineOption instructions(
        QStringLiteral("instructions"),
        QStringLiteral("With --observer: the instruction shown before the first trial, from a UTF-8 text file."),
        QStringLiteral("FILE"));
    // The default in this text repeats the initializer of Options::itiMs. The same holds for
    // --min-break-ms, --blocks and --practice, so a new default must be written in both places.
    const QCommandLineOption iti(
        QStringLiteral("iti-ms"),
        QStringLiteral("With --observer: the blank white screen between trials, in ms (default 500)."),
        QStringLiteral("N"));
    const QCommandLineOption minBreak(
        QStringLiteral("min-break-ms"),
        QStringLiteral("With --observer: keys do nothing for the first N ms of a break between blocks (default "
                       "1000)."),
        QStringLiteral("N"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("With --design: checks the design, prints its plan and exits, "
                                                  "without a window (exit 0, or 2 for a bad design)."));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("With --design: runs the whole plan without a display, each trial answered by a model "
                       "observer whose PSE and SIGMA are in pixels (and LAPSE a rate from 0 to 0.1), and records "
                       "the same rows with display 'simulated'."),
        QStringLiteral("PSE,SIGMA[,LAPSE]"));
    const QCommandLineOption exposure(
        QStringLiteral("exposure-ms"),
        QStringLiteral("With --observer: a forced-choice trial's figures are shown for N ms, then the screen is "
                       "white until the answer; the time they were on screen is recorded."),
        QStringLiteral("N"));
    const QCommandLineOption study(
        QStringLiteral("study"),
        QStringLiteral("Runs a session of the study that an INI file describes (its design, display, data folder "
                       "and more; options given here win). Without --participant a dialog asks for the ID."),
        QStringLiteral("FILE"));
    const QCommandLineOption studyDialog(QStringLiteral("study-dialog"),
                                         QStringLiteral("Asks for the study file in a file dialog, then as --study."));
    const QCommandLineOption resume(
        QStringLiteral("resume"),
        QStringLiteral("Goes on with the interrupted session recorded in FILE, in that file, after its last "
                       "finished trial; give the same --study or --design, --blocks, --practice and --observer it "
                       "began with. Rows that do not fit that plan are refused with the first that differs."),
        QStringLiteral("FILE"));
    const QCommandLineOption design(
        QStringLiteral("design"),
        QStringLiteral("Runs the conditions of a design file (CSV: condition, test_side, inducing_side, start_1, "
                       "start_2, repeats and optionally test_position), each block in a shuffled order."),
        QStringLiteral("FILE"));
    const QCommandLineOption blocks(QStringLiteral("blocks"),
                                    QStringLiteral("With --design: the number of blocks, with a break after each "
                                                   "but the last (default 1)."),
                                    QStringLiteral("B"));
    const QCommandLineOption practice(QStringLiteral("practice"),
                                      QStringLiteral("With --design: practice trials before the first block, each of "
                                                     "a random condition and start (default 0)."),
                                      QStringLiteral("K"));
    const QCommandLineOption calibrate(
        QStringLiteral("calibrate"),
        QStringLiteral("Measures the screen's pixels per millimetre with an ID-1 card (a bank card) held against it "
                       "and keeps the result for that screen, with --viewing-distance-mm if given."));
    // ZELQOR_LANGUAGE is not read during parsing. Without this option Options::language stays
    // empty, which leaves the choice to the code that uses it.
    const QCommandLineOption language(
        QStringLiteral("language"),
        QStringLiteral("The language of the window and the displays: ja (the default, whatever the locale) or en. "
                       "Also from ZELQOR_LANGUAGE. The results file is the same in either."),
        QStringLiteral("LANG"));
    // An option has to be in this list before parse() runs, or the parser refuses it as unknown.
    // The order here is the order in the help.
    parser.addOptions({help,        versionOption, results,    participant,  session,   pxPerMm,
                       distance,    trials,        schedule,   seed,         keyRepeat, screen,
                       listScreens, observer,      separation, instructions, iti,       minBreak,
                       exposure,    design,        blocks,     practice,     check,     simulate,
                       calibrate,   language,      study,      studyDialog,  resume});

    // Starts with the action Run and empty texts; only help, version and fail change that, so
    // reaching the end means a run.
    CommandLine line;
    // The help is laid out only when it is shown, with a refusal or on request: a run has no use
    // for it. Without a QCoreApplication the parser cannot know the program's name.
    auto usage = [&parser] {
        // With an application object the help already carries the program's real name, and the
        // replacement finds nothing to change.
        return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("zelqor")) +
               QStringLiteral("\nQt's own settings come from the environment (QT_QPA_PLATFORM, QT_SCALE_FACTOR).\n"
                              "Exit codes: 0 done, 1 failure (no display, rows left unwritten), 2 bad usage or\n"
                              "a results file that cannot be used.\n");
    };
    // Fills the shared line and returns a copy of it, so a check can be written as "return
    // fail(...)". It lays out the help on every call.
    auto fail = [&line, &usage](const QString &message) {
        line.action = CommandAction::Error;
        line.text = message;
        line.usage = usage();
        return line;
    };

    // parse() only reports a bad command line, whereas QCommandLineParser::process() would print
    // and exit by itself. It must come before the first isSet() or value(), which have no results
    // to look at until then.
    if (!parser.parse(arguments))
        return fail(parserMessage(parser.errorText()));
    // Answered before any value is checked, so "--help --seed x" prints the help. An unknown
    // option still fails, since parse() has already refused it. Help also wins when --version is
    // given too.
    if (parser.isSet(help)) {
        line.action = CommandAction::Help;
        line.usage = usage();
        line.text = line.usage;
        return line;
    }
    if (parser.isSet(versionOption)) {
        line.action = CommandAction::Version;
        line.text = QStringLiteral("zelqor %1\n").arg(version);
        return line;
    }
    // Everything goes through named options, so a bare "study.ini" is refused rather than ignored.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    // value() returns the last of several values, so without this check "--seed 1 --seed 2" would
    // drop the 1 without a word. It stands before the first value is read.
    if (const QString name = repeatedOption(parser); !name.isEmpty())
        return fail(QStringLiteral("option --%1 is given more than once").arg(name));

    // A reference, not a copy: what is stored through o is what the final return hands back.
    Options &o = line.options;
    if (parser.isSet(results)) {
        o.resultsPath = parser.value(results);
        // An empty value must not pass, because an empty path in Options means that the option was
        // not given. A NUL character cannot be part of a file name. The other path options are
        // held to the same rule.
        if (o.resultsPath.isEmpty() || o.resultsPath.contains(QChar(u'\0')))
            return fail(QStringLiteral("--results: not a file name"));
    }
    if (parser.isSet(participant)) {
        o.participant = parser.value(participant);
        if (const QString problem = participantProblem(o.participant); !problem.isEmpty())
            return fail(QStringLiteral("--participant: the ID %1").arg(problem));
    }
    // A whole number within bounds, and a positive decimal: the same check and wording for each.
    auto wholeNumber = [&](const QCommandLineOption &option, int high, std::optional<int> *out) {
        // An absent option counts as success and leaves *out empty; false means a value was given
        // but refused. The lower bound is fixed at 1, so options that accept 0 cannot use this
        // helper.
        if (!parser.isSet(option))
            return true;
        *out = parseWholeNumber(parser.value(option), 1, high);
        return out->has_value();
    };
    // Reads the value from the parser again, because *out is empty after a refusal. Pass the same
    // high as in the check, or the message names a wrong range.
    auto wholeNumberError = [&](const QCommandLineOption &option, int high) {
        return fail(
            QStringLiteral("--%1: %2").arg(option.names().first(), notAWholeNumber(parser.value(option), 1, high)));
    };
    auto decimal = [&](const QCommandLineOption &option, double low, double high, std::optional<double> *out) {
        if (!parser.isSet(option))
            return true;
        *out = parseDecimal(parser.value(option), low, high);
        return out->has_value();
    };
    auto decimalError = [&](const QCommandLineOption &option, double low, double high) {
        // QString::number keeps six significant digits by default: 100000 prints in full, but a
        // bound of 1000000 would print as 1e+06.
        return fail(
            QStringLiteral("--%1: '%2' is not a decimal from %3 to %4")
                .arg(option.names().first(), parser.value(option), QString::number(low), QString::number(high)));
    };
    // These checks run in sequence, so "--session 0 --trials x" reports only the session, whose 0
    // lies below the lower bound of 1.
    if (!wholeNumber(session, kMaxSession, &o.session))
        return wholeNumberError(session, kMaxSession);
    if (!decimal(pxPerMm, kMinPxPerMm, kMaxPxPerMm, &o.pxPerMm))
        return decimalError(pxPerMm, kMinPxPerMm, kMaxPxPerMm);
    if (!decimal(distance, kMinViewingDistanceMm, kMaxViewingDistanceMm, &o.viewingDistanceMm))
        return decimalError(distance, kMinViewingDistanceMm, kMaxViewingDistanceMm);
    if (!wholeNumber(trials, kMaxTrials, &o.trials))
        return wholeNumberError(trials, kMaxTrials);
    if (parser.isSet(schedule)) {
        const QString kind = parser.value(schedule);
        if (kind == u"random")
            o.schedule = ScheduleKind::Random;
        else if (kind == u"balanced")
            o.schedule = ScheduleKind::Balanced;
        else
            return fail(QStringLiteral("--schedule: '%1' is neither random nor balanced").arg(kind));
    }
    if (parser.isSet(seed)) {
        // The test on the next line asks whether a number was read, not whether it is nonzero, so
        // a seed of 0 is not taken for a failure.
        const std::optional<std::uint64_t> value = parseDigits(parser.value(seed));
        if (!value)
            return fail(QStringLiteral("--seed: %1").arg(notAWholeNumber(parser.value(seed), 0, UINT64_MAX)));
        o.seed = *value;
    }
    if (parser.isSet(keyRepeat)) {
        const QStringList parts = parser.value(keyRepeat).split(u',');
        // The count is tested before the parts are indexed. "500,50" gives a delay of 500 and an
        // interval of 50; "500" and "500,50,10" leave both empty and end in the message below.
        const auto delay = parts.size() == 2 ? parseWholeNumber(parts[0], 1, kMaxRepeatMs) : std::nullopt;
        const auto interval = parts.size() == 2 ? parseWholeNumber(parts[1], 1, kMaxRepeatMs) : std::nullopt;
        if (!delay || !interval)
            return fail(QStringLiteral("--key-repeat: '%1' is not DELAY,INTERVAL in milliseconds from 1 to %2")
                            .arg(parser.value(keyRepeat), QString::number(kMaxRepeatMs)));
        o.keyRepeat = KeyRepeat{*delay, *interval};
    }
    if (parser.isSet(screen)) {
        // Kept as text, since it may be a name or an index. Whether such a screen exists is not
        // looked up here.
        o.screen = parser.value(screen);
        if (o.screen.isEmpty())
            return fail(QStringLiteral("--screen: no screen named"));
    }
    o.listScreens = parser.isSet(listScreens);
    if (parser.isSet(language)) {
        o.language = parser.value(language);
        if (!knownLanguage(o.language))
            return fail(QStringLiteral("--language: '%1' is neither ja nor en").arg(o.language));
    }
    o.calibrate = parser.isSet(calibrate);
    // The list holds every option that a calibration refuses, so a new option passes unnoticed
    // until it is added. The first match in list order is named: "--calibrate --seed 5 --trials 3"
    // complains about --trials. --language is not listed and stays allowed.
    if (o.calibrate)
        for (const QCommandLineOption *other :
             {&results,     &participant, &session,    &pxPerMm,      &trials, &schedule,    &seed,   &keyRepeat,
              &listScreens, &observer,    &separation, &instructions, &iti,    &minBreak,    &design, &blocks,
              &practice,    &check,       &simulate,   &exposure,     &study,  &studyDialog, &resume})
            if (parser.isSet(*other))
                return fail(QStringLiteral("--calibrate takes only --screen and --viewing-distance-mm, not --%1")
                                .arg(other->names().first()));
    o.observer = parser.isSet(observer);
    // A study may choose the observer's display and a design itself: those checks are the
    // study's then, once it is read.
    if (parser.isSet(study)) {
        o.studyPath = parser.value(study);
        if (o.studyPath.isEmpty() || o.studyPath.contains(QChar(u'\0')))
            return fail(QStringLiteral("--study: not a file name"));
    }
    o.studyDialog = parser.isSet(studyDialog);
    if (o.studyDialog && parser.isSet(study))
        return fail(QStringLiteral("--study-dialog asks for the study file: not with --study"));
    // True for either way of choosing a study. The trailing underscore keeps it apart from the
    // option object named study.
    const bool study_ = parser.isSet(study) || o.studyDialog;
    // The names come back as typed, but the only options with short names have returned by now, so
    // just long names are left.
    o.given = parser.optionNames();
    // This runs before the values are parsed: "--iti-ms x" without --observer or a study gets this
    // message, not the one about numbers.
    for (const QCommandLineOption *only : {&separation, &instructions, &iti, &minBreak, &exposure})
        if (parser.isSet(*only) && !o.observer && !study_)
            return fail(
                QStringLiteral("--%1 is for the observer's display: add --observer").arg(only->names().first()));
    if (parser.isSet(separation)) {
        // Parsed directly because the lower bound is kMinObserverSeparation, not the 1 built into
        // wholeNumber.
        o.separationPx = parseWholeNumber(parser.value(separation), kMinObserverSeparation, kMaxObserverSeparation);
        if (!o.separationPx)
            return fail(
                QStringLiteral("--separation-px: %1")
                    .arg(notAWholeNumber(parser.value(separation), kMinObserverSeparation, kMaxObserverSeparation)));
    }
    if (parser.isSet(design)) {
        o.designPath = parser.value(design);
        if (o.designPath.isEmpty() || o.designPath.contains(QChar(u'\0')))
            return fail(QStringLiteral("--design: not a file name"));
        for (const QCommandLineOption *decided : {&trials, &schedule})
            if (parser.isSet(*decided))
                return fail(QStringLiteral("--%1 and --design do not go together: the design decides the trials")
                                .arg(decided->names().first()));
    }
    // An empty --design value was refused above, so an empty designPath here can only mean that no
    // design was given.
    for (const QCommandLineOption *only : {&blocks, &practice})
        if (parser.isSet(*only) && o.designPath.isEmpty() && !study_)
            return fail(QStringLiteral("--%1 is for a design: add --design FILE").arg(only->names().first()));
    if (parser.isSet(blocks)) {
        // Options::blocks is a plain int with a default, so the number goes through a local
        // optional and is stored only once it is valid. The error helper fits, as the range starts
        // at 1.
        const std::optional<int> b = parseWholeNumber(parser.value(blocks), 1, kMaxBlocks);
        if (!b)
            return wholeNumberError(blocks, kMaxBlocks);
        o.blocks = *b;
    }
    if (parser.isSet(practice)) {
        // Zero is a valid count here, so both the check and the message spell out their own lower
        // bound.
        const std::optional<int> k = parseWholeNumber(parser.value(practice), 0, kMaxPractice);
        if (!k)
            return fail(QStringLiteral("--practice: %1").arg(notAWholeNumber(parser.value(practice), 0, kMaxPractice)));
        o.practice = *k;
    }
    if (parser.isSet(instructions)) {
        // Only the path is kept; reading the file, and any error from that, is left to
        // loadInstructions.
        o.instructionsPath = parser.value(instructions);
        if (o.instructionsPath.isEmpty() || o.instructionsPath.contains(QChar(u'\0')))
            return fail(QStringLiteral("--instructions: not a file name"));
    }
    if (parser.isSet(iti)) {
        // Zero is accepted for this pause and for the least break below, unlike for --exposure-ms,
        // which starts at 1.
        const std::optional<int> ms = parseWholeNumber(parser.value(iti), 0, kMaxPauseMs);
        if (!ms)
            return fail(QStringLiteral("--iti-ms: %1").arg(notAWholeNumber(parser.value(iti), 0, kMaxPauseMs)));
        o.itiMs = *ms;
    }
    if (parser.isSet(minBreak)) {
        const std::optional<int> ms = parseWholeNumber(parser.value(minBreak), 0, kMaxPauseMs);
        if (!ms)
            return fail(
                QStringLiteral("--min-break-ms: %1").arg(notAWholeNumber(parser.value(minBreak), 0, kMaxPauseMs)));
        o.minBreakMs = *ms;
    }
    if (parser.isSet(exposure)) {
        const std::optional<int> ms = parseWholeNumber(parser.value(exposure), 1, kMaxPauseMs);
        if (!ms)
            return fail(
                QStringLiteral("--exposure-ms: %1").arg(notAWholeNumber(parser.value(exposure), 1, kMaxPauseMs)));
        o.exposureMs = *ms;
    }
    if (parser.isSet(simulate)) {
        // The model stays local until the combinations have been checked too, so o.simulate is set
        // only for a request that passed.
        ObserverModel model;
        QString why;
        if (!parseObserverModel(parser.value(simulate), &model, &why))
            return fail(QStringLiteral("--simulate: %1").arg(why));
        // This asks for --study itself and not study_, so --simulate with --study-dialog and no
        // --design is refused.
        if (o.designPath.isEmpty() && !parser.isSet(study))
            return fail(QStringLiteral("--simulate runs a design: add --design FILE"));
        for (const QCommandLineOption *other : {&observer, &screen, &keyRepeat, &listScreens})
            if (parser.isSet(*other))
                return fail(QStringLiteral("--simulate has no display: not with --%1").arg(other->names().first()));
        o.simulate = model;
    }
    if (parser.isSet(resume)) {
        // Nothing is read from the file at this point; its rows are not compared with the plan
        // while parsing.
        o.resumePath = parser.value(resume);
        if (o.resumePath.isEmpty() || o.resumePath.contains(QChar(u'\0')))
            return fail(QStringLiteral("--resume: not a file name"));
        // The file says who, which session and which seed; the rest must be as the session began.
        for (const QCommandLineOption *other :
             {&participant, &session, &results, &seed, &trials, &schedule, &check, &studyDialog})
            if (parser.isSet(*other))
                return fail(
                    QStringLiteral("--resume goes on as the file says: not with --%1").arg(other->names().first()));
    }
    o.check = parser.isSet(check);
    if (o.check) {
        // Only a --design from the command line counts: --check with --study alone ends here.
        if (o.designPath.isEmpty())
            return fail(QStringLiteral("--check checks a design: add --design FILE"));
        for (const QCommandLineOption *other : {&results, &participant, &calibrate, &listScreens})
            if (parser.isSet(*other))
                return fail(QStringLiteral("--check opens no window and records nothing: not with --%1")
                                .arg(other->names().first()));
    }
    // The action is still Run, and text and usage are empty. With --participant but no --results,
    // resultsPath is still empty too: defaultResultsPath is not called here.
    return line;
}
