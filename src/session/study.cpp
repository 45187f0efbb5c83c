/*
 * Turns the text of a study file into a StudyFile and lays its values under the command line's
 * options. Parsing first gathers each key's text and line number, then converts the values one by
 * one, then opens the files they name, and last checks the keys that depend on each other; the
 * first refusal ends it. Since the line numbers are kept beside the values, a late check can still
 * name the line at fault. An absent key stays an empty optional, string or list, which is how
 * applyStudy() later tells which options the study leaves alone.
 */
#include "study.h"

#include "common/intfield.h"
#include "common/smallfile.h"
#include "common/visibletext.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qint64 kMaxStudyBytes = 1024 * 1024;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts as two.
constexpr int kMaxNameLength = 100;

// The one list of accepted keys, used both for the check and for the message that refuses an
// unknown key. A new key must be added here, or parseStudy() refuses it before any code for it
// runs.
const QStringList &studyKeys()
{
    static const QStringList keys{"name",         "design",        "blocks",      "practice",   "display",
                                  "screen",       "separation_px", "iti_ms",      "key_repeat", "exposure_ms",
                                  "instructions", "language",      "calibration", "data",       "counterbalance"};
    return keys;
}

// Tabs and line breaks count as control characters. The line and paragraph separators have Unicode
// categories of their own, so they are tested by name.
bool hasControl(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// The value as QSettings reads it: a quoted value with \" and \\ inside, or the text up to a ';'
// that starts a comment, trimmed. False for a quote that is not closed.
bool valueText(const QString &raw, QString *value)
{
    const QString text = raw.trimmed();
    if (!text.startsWith(u'"')) {
        // Without quotes, "observer ; main room" gives "observer". A value that starts with ';'
        // comes out empty, and the caller refuses it as having no value; a ';' that belongs to the
        // value needs quotes.
        const qsizetype comment = text.indexOf(u';');
        *value = (comment < 0 ? text : text.left(comment)).trimmed();
        return true;
    }
    QString out;
    qsizetype k = 1;
    for (; k < text.size(); ++k) {
        const QChar c = text[k];
        // The character after a backslash is taken as it stands, so an escaped quote does not
        // close the value and two backslashes give one.
        if (c == u'\\' && k + 1 < text.size()) {
            out += text[++k];
            continue;
        }
        if (c == u'"')
            break;
        out += c;
    }
    // The loop reaches the end only when it met no closing quote. That includes a value whose last
    // quote is escaped, since that quote was taken as text.
    if (k >= text.size())
        return false;
    // Only a comment may follow the closing quote: "a" ; note is accepted, "a" b is not.
    const QString rest = text.mid(k + 1).trimmed();
    if (!rest.isEmpty() && !rest.startsWith(u';'))
        return false;
    *value = out;
    return true;
}

} // namespace

QString StudyFile::displayName() const
{
    // completeBaseName() cuts the last suffix only: pilot.v2.ini shows as pilot.v2.
    return name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
}

// On success *study holds the whole result; on a refusal it is emptied and *error says why, so a
// caller never sees a half-read study. Besides the text it looks at the disk, for the data folder
// and for the design and instructions files.
bool parseStudy(const QString &path, const QByteArray &data, StudyFile *study, QString *error)
{
    *study = StudyFile();
    study->path = QFileInfo(path).absoluteFilePath();
    const QDir folder = QFileInfo(path).absoluteDir();
    study->dataFolder = QDir::cleanPath(folder.filePath(QStringLiteral("data")));
    // Gives false, so that a check can return its result directly. Both the path and the message
    // pass through visibleText(), since they can repeat text from the file.
    auto fail = [&](int line, const QString &what) {
        *error = QStringLiteral("%1:%2: %3").arg(visibleText(path), QString::number(line), visibleText(what));
        *study = StudyFile();
        return false;
    };
    // QDir::filePath() leaves an absolute path as it is, so only relative values are placed under
    // the study file's folder.
    auto resolved = [&](const QString &value) { return QDir::cleanPath(folder.filePath(value)); };

    // Both maps are filled together and have the same keys. Asking lineOf for a key that was not
    // given yields 0, so a line is looked up only for a key known to be there.
    QHash<QString, int> lineOf;
    QHash<QString, QString> values;
    // Splitting the bytes before decoding is sound because no multi-byte UTF-8 character contains
    // the byte of a line feed. It lets a decoding error be reported with its own line.
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const int line = int(k + 1);
        QByteArray bytes = lines[k];
        // Files with CRLF line ends leave a carriage return on each line.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        // A NUL byte is valid UTF-8, so it needs a test of its own.
        if (!QUtf8StringView(bytes).isValidUtf8() || bytes.contains('\0'))
            return fail(line, QStringLiteral("not UTF-8 text"));
        QString text = QString::fromUtf8(bytes);
        // A byte order mark left here would become part of the first key and make it unknown;
        // trimming does not remove it, as it is not a space.
        if (k == 0 && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        text = text.trimmed();
        if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#'))
            continue;
        if (text.startsWith(u'[')) {
            // The header changes nothing: keys above and below it go into the same maps, so a key
            // given in both places is a repeat.
            if (text != u"[General]")
                return fail(line,
                            QStringLiteral("unknown section %1 (the keys go at the top or under [General])").arg(text));
            continue;
        }
        // Split at the first '=', so a value may itself contain one.
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0)
            return fail(line, QStringLiteral("not a key = value line"));
        const QString key = text.left(equals).trimmed();
        if (!studyKeys().contains(key))
            return fail(
                line,
                QStringLiteral("unknown key '%1' (the keys are %2)").arg(key, studyKeys().join(QStringLiteral(", "))));
        if (lineOf.contains(key))
            return fail(
                line,
                QStringLiteral("%1 is given again (first on line %2)").arg(key, QString::number(lineOf.value(key))));
        QString value;
        if (!valueText(text.mid(equals + 1), &value))
            return fail(line, QStringLiteral("%1: a quoted value must end with its closing quote").arg(key));
        // An empty value is refused even when written as "". The code further on can therefore
        // take an empty string to mean that the key was not given.
        if (value.isEmpty())
            return fail(line, QStringLiteral("%1 has no value").arg(key));
        // A control character in name passes this test and is refused below, with the name's own
        // message.
        if (value.contains(QChar(u'\0')) || (key != u"name" && hasControl(value)))
            return fail(line, QStringLiteral("%1: the value holds a control character").arg(key));
        lineOf.insert(key, line);
        values.insert(key, value);
    }

    // Each key's value on its own; the keys that depend on another come after.
    auto number = [&](const char *key, int low, int high, std::optional<int> *out) {
        // An absent key counts as success and leaves *out empty. For a bad value fail() has
        // already set the error, and the empty *out makes the result false, so the caller only has
        // to return false.
        const QString name = QLatin1String(key);
        if (!values.contains(name))
            return true;
        *out = parseWholeNumber(values.value(name), low, high);
        if (!*out)
            fail(lineOf.value(name),
                 QStringLiteral("%1: %2").arg(name, notAWholeNumber(values.value(name), low, high)));
        return out->has_value();
    };
    // Built apart from *study and copied there once every check has passed. The default data
    // folder comes from *study, where it was set at the top.
    StudyFile s;
    s.path = QFileInfo(path).absoluteFilePath();
    s.dataFolder = study->dataFolder;
    if (values.contains(QStringLiteral("name"))) {
        s.name = values.value(QStringLiteral("name"));
        if (hasControl(s.name))
            return fail(lineOf.value(QStringLiteral("name")), QStringLiteral("name: holds a control character"));
        if (s.name.size() > kMaxNameLength)
            return fail(lineOf.value(QStringLiteral("name")),
                        QStringLiteral("name: longer than %1 characters").arg(kMaxNameLength));
    }
    // The checks run in this order, not in the file's: with both blocks and iti_ms wrong, blocks
    // is reported even if it stands lower. Practice may be 0, while blocks starts at 1.
    if (!number("blocks", 1, kMaxBlocks, &s.blocks) || !number("practice", 0, kMaxPractice, &s.practice) ||
        !number("separation_px", kMinObserverSeparation, kMaxObserverSeparation, &s.separationPx) ||
        !number("iti_ms", 0, kMaxPauseMs, &s.itiMs) || !number("exposure_ms", 1, kMaxPauseMs, &s.exposureMs))
        return false;
    if (values.contains(QStringLiteral("display"))) {
        const QString display = values.value(QStringLiteral("display"));
        if (display != u"observer" && display != u"window")
            return fail(lineOf.value(QStringLiteral("display")),
                        QStringLiteral("display: '%1' is neither observer nor window").arg(display));
        // Without the key the optional stays empty, which differs from false: the checks at the
        // end and applyStudy() rely on the difference.
        s.observer = display == u"observer";
    }
    s.screen = values.value(QStringLiteral("screen"));
    if (values.contains(QStringLiteral("key_repeat"))) {
        const QString text = values.value(QStringLiteral("key_repeat"));
        const QStringList parts = text.split(u',');
        // The parts are read only when there are exactly two, so parts[1] always exists. "500,30"
        // gives a delay of 500 ms and an interval of 30 ms; "500" and "500,30,10" are refused.
        const auto delay = parts.size() == 2 ? parseWholeNumber(parts[0].trimmed(), 1, kMaxRepeatMs) : std::nullopt;
        const auto interval = parts.size() == 2 ? parseWholeNumber(parts[1].trimmed(), 1, kMaxRepeatMs) : std::nullopt;
        if (!delay || !interval)
            return fail(lineOf.value(QStringLiteral("key_repeat")),
                        QStringLiteral("key_repeat: '%1' is not DELAY,INTERVAL in milliseconds from 1 to %2")
                            .arg(text, QString::number(kMaxRepeatMs)));
        s.keyRepeat = KeyRepeat{*delay, *interval};
    }
    if (values.contains(QStringLiteral("language"))) {
        s.language = values.value(QStringLiteral("language"));
        if (!knownLanguage(s.language))
            return fail(lineOf.value(QStringLiteral("language")),
                        QStringLiteral("language: '%1' is neither ja nor en").arg(s.language));
    }
    if (values.contains(QStringLiteral("calibration"))) {
        const QString text = values.value(QStringLiteral("calibration"));
        const int line = lineOf.value(QStringLiteral("calibration"));
        if (text == u"stored") {
            s.storedCalibration = true;
        } else {
            const QStringList parts = text.split(u',');
            // split() gives at least one part, so parts[0] is there even without a comma.
            s.pxPerMm = parseDecimal(parts[0].trimmed(), kMinPxPerMm, kMaxPxPerMm);
            if (parts.size() == 2)
                s.viewingDistanceMm = parseDecimal(parts[1].trimmed(), kMinViewingDistanceMm, kMaxViewingDistanceMm);
            // A missing distance is fine, but one that was written and could not be read is not;
            // hence the test on the number of parts beside the one on the value.
            if (parts.size() > 2 || !s.pxPerMm || (parts.size() == 2 && !s.viewingDistanceMm))
                return fail(line,
                            QStringLiteral("calibration: '%1' is neither stored nor PX_PER_MM (%2 to %3) with "
                                           "an optional ,VIEWING_DISTANCE_MM (%4 to %5)")
                                .arg(text, QString::number(kMinPxPerMm), QString::number(kMaxPxPerMm),
                                     QString::number(kMinViewingDistanceMm), QString::number(kMaxViewingDistanceMm)));
        }
    }
    if (values.contains(QStringLiteral("data"))) {
        s.dataFolder = resolved(values.value(QStringLiteral("data")));
        // A folder that does not exist yet is made by the first session; a file cannot hold rows.
        if (QFileInfo(s.dataFolder).exists() && !QFileInfo(s.dataFolder).isDir())
            return fail(lineOf.value(QStringLiteral("data")),
                        QStringLiteral("data: %1 is not a folder").arg(s.dataFolder));
    }
    if (values.contains(QStringLiteral("counterbalance"))) {
        const int line = lineOf.value(QStringLiteral("counterbalance"));
        const QString text = values.value(QStringLiteral("counterbalance"));
        // "none" leaves the list empty, the same result as leaving the key out.
        if (text != u"none") {
            for (const QString &part : text.split(u',')) {
                const QString name = part.trimmed();
                const std::optional<BalancedFactor> factor = balancedFactorFromName(name);
                if (!factor)
                    return fail(line, QStringLiteral("counterbalance: unknown factor '%1' (the factors are "
                                                     "test_position, start_order and block_order, or none)")
                                          .arg(name));
                if (s.counterbalance.contains(*factor))
                    return fail(line, QStringLiteral("counterbalance: %1 is listed twice").arg(name));
                // The factors are kept in the order the file lists them.
                s.counterbalance.append(*factor);
            }
        }
    }

    // The files it names, each by its line.
    auto regularFile = [&](const char *key, QString *out) {
        // As with the numbers, an absent key passes and leaves the path empty. The path is checked
        // here so that a refusal names the study file's line.
        const QString name = QLatin1String(key);
        if (!values.contains(name))
            return true;
        *out = resolved(values.value(name));
        const QFileInfo info(*out);
        if (!info.exists())
            return fail(lineOf.value(name), QStringLiteral("%1: %2 does not exist").arg(name, *out));
        if (!info.isFile())
            return fail(lineOf.value(name), QStringLiteral("%1: %2 is not a regular file").arg(name, *out));
        return true;
    };
    if (!regularFile("design", &s.designPath) || !regularFile("instructions", &s.instructionsPath))
        return false;
    // readDesignFile() gets the caller's error to fill itself, since the fault lies in another
    // file. fail() would overwrite it with a line of the study file, so *study is emptied by hand.
    if (!s.designPath.isEmpty() && !readDesignFile(s.designPath, &s.conditions, error)) {
        *study = StudyFile();
        return false;
    }
    if (!s.instructionsPath.isEmpty()) {
        // The text is read only to find out now whether it can be; just the path is kept.
        QString text, why;
        if (!readInstructions(s.instructionsPath, &text, &why))
            return fail(lineOf.value(QStringLiteral("instructions")), QStringLiteral("instructions: ") + why);
    }

    // What only makes sense beside another key.
    for (const char *key : {"blocks", "practice"})
        if (values.contains(QLatin1String(key)) && s.designPath.isEmpty())
            return fail(lineOf.value(QLatin1String(key)),
                        QStringLiteral("%1 is for a design: add design = FILE").arg(QLatin1String(key)));
    // An empty optional does not equal false, so a study without the display key passes. Writing
    // !s.observer instead would refuse these keys in such a study too.
    if (s.observer == false)
        for (const char *key : {"separation_px", "iti_ms", "instructions"})
            if (values.contains(QLatin1String(key)))
                return fail(
                    lineOf.value(QLatin1String(key)),
                    QStringLiteral("%1 is for the observer's display, and display is window").arg(QLatin1String(key)));
    // This is 0 without the key, but then the list of factors is empty and neither check below
    // uses it.
    const int balanceLine = lineOf.value(QStringLiteral("counterbalance"));
    // Without a design there are no conditions, so that case is refused here as well.
    if (s.counterbalance.contains(BalancedFactor::BlockOrder) && s.conditions.size() < 2)
        return fail(balanceLine, QStringLiteral("counterbalance: block_order needs a design of two or more "
                                                "conditions"));
    if (s.counterbalance.contains(BalancedFactor::TestPosition) && s.observer == false)
        return fail(balanceLine, QStringLiteral("counterbalance: test_position needs display = observer (the "
                                                "window shows the test figure on the left only)"));
    *study = s;
    return true;
}

bool readStudyFile(const QString &path, StudyFile *study, QString *error)
{
    // If the file cannot be read, *study is left as the caller had it; parseStudy() has not yet
    // run to empty it.
    const SmallFile file = readSmallFile(path, kMaxStudyBytes);
    if (!file.ok()) {
        *error = file.error;
        return false;
    }
    return parseStudy(path, file.bytes, study, error);
}

// The refusals come before the first assignment, so on false the options are unchanged. The data
// folder, exposure time, stored calibration and counterbalancing are not copied to the options;
// they stay in the StudyFile.
bool applyStudy(const StudyFile &study, const QStringList &given, Options *options, QString *error)
{
    // The names in `given` are compared without their leading dashes.
    auto set = [&](const char *option) { return given.contains(QLatin1String(option)); };
    if (!study.designPath.isEmpty()) {
        // Refused even when --design replaces the study's design, as either design fixes the
        // trials.
        for (const char *decided : {"trials", "schedule"})
            if (set(decided)) {
                *error = QStringLiteral("--%1 does not go with the study's design: the design decides the trials")
                             .arg(QLatin1String(decided));
                return false;
            }
        // The scheme() of the study counts the conditions of its own design, so another design
        // could have a different number of them to order. Without block_order a --design simply
        // takes the place of the study's.
        if (set("design") && study.counterbalance.contains(BalancedFactor::BlockOrder)) {
            *error = QStringLiteral("--design does not go with the study: it balances the order of its own design's "
                                    "conditions");
            return false;
        }
    }
    if (!set("design") && !study.designPath.isEmpty())
        options->designPath = study.designPath;
    if (!set("blocks") && study.blocks)
        options->blocks = *study.blocks;
    // The test is on the optional, not on the number, so practice = 0 in the study still replaces
    // the options' value.
    if (!set("practice") && study.practice)
        options->practice = *study.practice;
    // Likewise display = window, a held false, is copied.
    if (!set("observer") && study.observer)
        options->observer = *study.observer;
    if (!set("screen") && !study.screen.isEmpty())
        options->screen = study.screen;
    if (!set("separation-px") && study.separationPx)
        options->separationPx = study.separationPx;
    if (!set("iti-ms") && study.itiMs)
        options->itiMs = *study.itiMs;
    if (!set("key-repeat") && study.keyRepeat)
        options->keyRepeat = study.keyRepeat;
    if (!set("instructions") && !study.instructionsPath.isEmpty())
        options->instructionsPath = study.instructionsPath;
    if (!set("language") && !study.language.isEmpty())
        options->language = study.language;
    // Scale and distance are set apart from each other: a distance from the command line can stand
    // beside the study's pixels per millimetre.
    if (!set("px-per-mm") && study.pxPerMm)
        options->pxPerMm = study.pxPerMm;
    if (!set("viewing-distance-mm") && study.viewingDistanceMm)
        options->viewingDistanceMm = study.viewingDistanceMm;
    return true;
}
