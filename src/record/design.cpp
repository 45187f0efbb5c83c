/*
 * Turns the bytes of a design file into a list of conditions, or into one message that names the
 * file and the line of the first problem. The bytes go through parseCsv(), the header line becomes
 * a map from column name to index, and each later record is checked and made into a condition. The
 * helpers return an empty string when all is well and otherwise the text that parseDesign() puts
 * after the place. The method cell must be read before the starting sizes and the forced-choice
 * columns, since it decides which of them the row needs.
 */
#include "design.h"

#include "common/intfield.h"
#include "common/smallfile.h"
#include "common/visibletext.h"
#include "csv.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// The upper bound of sides, starting sizes and step sizes alike; the lower one is 1 wherever they
// are read.
constexpr int kMaxSide = 100000;
constexpr int kMaxRepeats = 1000;
constexpr int kMaxNameLength = 64; // characters as a person sees them
// A study has tens of conditions, not thousands: these bound what reading a design costs (its
// cells are held as text while it is checked) far below what the machine has.
constexpr qint64 kMaxDesignBytes = 1024 * 1024;
// Counts the records below the header, after blank lines are dropped.
constexpr qsizetype kMaxConditions = 10000;

// The result completes the sentence "the condition's name ..." in parseDesign(), so each text
// starts with a verb; empty means the name will do.
QString nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("is empty");
    // Names that print the same must be the same name, or one condition would be two groups.
    if (const QString problem = nameLookalikeProblem(name); !problem.isEmpty())
        return problem;
    if (visibleLength(name) > kMaxNameLength)
        return QStringLiteral("is longer than %1 characters").arg(kMaxNameLength);
    return {};
}

// In the order of the enum Method, because readMethod() casts an index in this array to a Method.
// The spellings are those methodName() gives.
const char *const kMethodNames[] = {"adjustment", "constant", "staircase", "quest"};

QString article(Method method)
{
    return QStringLiteral("%1 %2 condition")
        .arg(method == Method::Adjustment ? QStringLiteral("an") : QStringLiteral("a"), methodName(method));
}

// Used where a column may be absent from the header as long as no row's method needs it.
QString missingColumn(const char *name, Method method)
{
    return QStringLiteral("the column '%1' is missing (%2 needs it)").arg(QLatin1String(name), article(method));
}

// Whole numbers from 1 to kMaxSide separated by one or more spaces, for levels and steps.
bool sideList(const QString &text, QList<std::int32_t> *out, QString *bad)
{
    // An empty text gives an empty list and true, so the callers check the count themselves. On
    // failure the list keeps the parts before the bad one.
    out->clear();
    // Skipping empty parts lets several spaces stand between numbers: "10  20" gives 10 and 20.
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const std::optional<int> value = parseWholeNumber(part, 1, kMaxSide);
        if (!value) {
            *bad = part;
            return false;
        }
        out->append(*value);
    }
    return true;
}

// Reads the method cell (empty or absent: adjustment) and refuses a value in a column that the
// row's method does not use, so that a mistyped method or a misplaced value is not silently ignored.
QString readMethod(const QStringList &fields, const QHash<QString, int> &column, Condition *c)
{
    // A missing column gives the index -1, for which QStringList::value() returns an empty string,
    // so an absent column and an empty cell read the same.
    const QString text = fields.value(column.value(QStringLiteral("method"), -1));
    c->method = Method::Adjustment;
    if (!text.isEmpty()) {
        // The match is exact, case included: "Quest" is refused.
        const auto *found = std::find_if(std::begin(kMethodNames), std::end(kMethodNames),
                                         [&](const char *name) { return text == QLatin1String(name); });
        if (found == std::end(kMethodNames))
            return QStringLiteral("method '%1' is none of adjustment, constant, staircase, quest").arg(text);
        // The position is the enum's value: "staircase" stands at 2, which is Method::Staircase.
        c->method = Method(found - std::begin(kMethodNames));
    }
    struct Use
    {
        const char *column;
        bool used;
    };
    const Method m = c->method;
    // Which methods read each column. A column left out of this table is not checked against the
    // row's method.
    const Use uses[] = {{"start_1", m == Method::Adjustment || m == Method::Staircase},
                        {"start_2", m == Method::Adjustment || m == Method::Staircase},
                        {"levels", m == Method::Constant || m == Method::Quest},
                        {"steps", m == Method::Staircase},
                        {"reversals", m == Method::Staircase},
                        {"lapse", m == Method::Quest}};
    for (const Use &u : uses) {
        const QString value = fields.value(column.value(QLatin1String(u.column), -1));
        // For example, a constant row with "10" in start_1 is refused, while the same row with
        // that cell empty passes.
        if (!u.used && !value.isEmpty())
            return QStringLiteral("%1 '%2' is not used by %3 (leave it empty)")
                .arg(QLatin1String(u.column), value, article(m));
    }
    return {};
}

// The columns of the forced-choice methods, for a row whose method is already read.
QString readForcedChoice(const QStringList &fields, const QHash<QString, int> &column, Condition *c)
{
    // Kept apart from cell(), which gives an empty string for a missing column too, so that a
    // missing column gets its own message.
    auto present = [&](const char *name) { return column.contains(QLatin1String(name)); };
    auto cell = [&](const char *name) { return fields.value(column.value(QLatin1String(name), -1)); };
    QString bad;
    switch (c->method) {
    // Its starting sizes are read by parseDesign() itself.
    case Method::Adjustment:
        return {};
    case Method::Constant: {
        if (!present("levels"))
            return missingColumn("levels", c->method);
        const QString text = cell("levels");
        if (!sideList(text, &c->levels, &bad))
            return QStringLiteral("levels '%1': '%2' is not a whole number from 1 to %3")
                .arg(text, bad, QString::number(kMaxSide));
        // An empty cell ends here, as a list of 0 sides.
        if (c->levels.size() < kMinLevels || c->levels.size() > kMaxLevels)
            return QStringLiteral("levels '%1' is not %2 to %3 sides separated by spaces")
                .arg(text, QString::number(kMinLevels), QString::number(kMaxLevels));
        // indexOf() finds the first place of a side, so a place before k means a repeat: in "10 20
        // 10", k = 2 finds 10 at 0. The list is short by now, so the repeated search costs little.
        for (qsizetype k = 1; k < c->levels.size(); ++k)
            if (c->levels.indexOf(c->levels[k]) < k)
                return QStringLiteral("levels '%1' holds the side %2 twice").arg(text, QString::number(c->levels[k]));
        return {};
    }
    case Method::Staircase: {
        if (!present("steps"))
            return missingColumn("steps", c->method);
        const QString text = cell("steps");
        if (!sideList(text, &c->steps, &bad))
            return QStringLiteral("steps '%1': '%2' is not a whole number from 1 to %3")
                .arg(text, bad, QString::number(kMaxSide));
        // Unlike levels, step sizes may repeat: "8 4 4" is accepted.
        if (c->steps.isEmpty() || c->steps.size() > kMaxSteps)
            return QStringLiteral("steps '%1' is not 1 to %2 step sizes separated by spaces")
                .arg(text, QString::number(kMaxSteps));
        const QString reversals = cell("reversals");
        // Optional: an empty cell or a missing column leaves reversals without a value.
        if (!reversals.isEmpty()) {
            const std::optional<int> value = parseWholeNumber(reversals, 1, kMaxReversals);
            if (!value)
                return QStringLiteral("reversals %1").arg(notAWholeNumber(reversals, 1, kMaxReversals));
            c->reversals = *value;
        }
        return {};
    }
    case Method::Quest: {
        if (!present("levels"))
            return missingColumn("levels", c->method);
        // The pattern ends in \z, not $, which would also match before a final line break, and a
        // quoted field can hold one.
        static const QRegularExpression range(QStringLiteral("^([0-9]{1,9}):([0-9]{1,9})\\z"));
        const QString text = cell("levels");
        const QRegularExpressionMatch match = range.match(text);
        // 0 stands for a side that could not be read; it cannot be mistaken for a real one, since
        // the lowest accepted is 1.
        const int low = match.hasMatch() ? parseWholeNumber(match.captured(1), 1, kMaxSide).value_or(0) : 0;
        const int high = match.hasMatch() ? parseWholeNumber(match.captured(2), 1, kMaxSide).value_or(0) : 0;
        if (low == 0 || high == 0 || low >= high)
            return QStringLiteral("levels '%1' is not MIN:MAX, two whole numbers from 1 to %2 with MIN below MAX")
                .arg(text, QString::number(kMaxSide));
        // The span is the difference, not the count of sides: "10:210" is 200 and passes, "10:211"
        // is 201 and is refused.
        if (high - low > kMaxQuestSpan)
            return QStringLiteral("levels '%1': MAX - MIN is %2, more than %3")
                .arg(text, QString::number(high - low), QString::number(kMaxQuestSpan));
        c->questMin = low;
        c->questMax = high;
        const QString lapse = cell("lapse");
        if (!lapse.isEmpty()) {
            static const QRegularExpression decimal(QStringLiteral("^[0-9]{0,3}(\\.[0-9]{0,9})?\\z"));
            bool ok = false;
            const double value = decimal.match(lapse).hasMatch() ? lapse.toDouble(&ok) : 0.0;
            if (!ok || value < 0 || value > kMaxLapse)
                return QStringLiteral("lapse '%1' is not a number from 0 to %2").arg(lapse, QString::number(kMaxLapse));
            // Without a lapse cell the default in Condition stays.
            c->lapse = value;
        }
        return {};
    }
    }
    return {};
}

} // namespace

// The list is emptied at the start and again on failure, so the caller gets either every condition
// of the file or none. The first problem found ends the reading.
bool parseDesign(const QString &path, const QByteArray &data, QList<Condition> *conditions, QString *error)
{
    conditions->clear();
    // Returns false so that a check can report and leave in one statement.
    auto fail = [&](int line, const QString &what) {
        // The message quotes the file's cells: what a terminal would take as a command is escaped.
        *error = QStringLiteral("%1:%2: %3").arg(visibleText(path), QString::number(line), visibleText(what));
        conditions->clear();
        return false;
    };
    QList<CsvRecord> records;
    int errorLine = 0;
    QString why;
    if (!parseCsv(data, &records, &errorLine, &why))
        return fail(errorLine, why);
    // Blank lines (a last line end twice, say) hold no condition.
    records.removeIf([](const CsvRecord &r) { return r.fields.size() == 1 && r.fields.first().trimmed().isEmpty(); });
    if (records.isEmpty())
        return fail(1, QStringLiteral("no header line"));
    // One record is the header, so the conditions stand at 1 to kMaxConditions and the next index
    // is the first one too many, whose line is named.
    if (records.size() - 1 > kMaxConditions)
        return fail(records[kMaxConditions + 1].line,
                    QStringLiteral("more than %1 conditions").arg(QString::number(kMaxConditions)));

    const QStringList required{"condition", "test_side", "inducing_side", "start_1", "start_2", "repeats"};
    const QStringList known =
        required + QStringList{"test_position", "method", "levels", "steps", "reversals", "lapse"};
    const CsvRecord &header = records.first();
    QHash<QString, int> column;
    for (int k = 0; k < header.fields.size(); ++k) {
        const QString &name = header.fields[k];
        // An unknown name is an error, not a column to skip: a mistyped optional column would
        // otherwise leave its defaults in force unnoticed.
        if (!known.contains(name))
            return fail(
                header.line,
                QStringLiteral("unknown column '%1' (the columns are %2)").arg(name, known.join(QStringLiteral(", "))));
        if (column.contains(name))
            return fail(header.line, QStringLiteral("column '%1' appears twice").arg(name));
        column.insert(name, k);
    }
    // With a method column the starting sizes are needed only by the rows whose method uses them.
    const bool methods = column.contains(QStringLiteral("method"));
    // A start column let through here is asked for again below, by the first row whose method uses
    // it.
    for (const QString &name : required)
        if (!column.contains(name) && !(methods && (name == u"start_1" || name == u"start_2")))
            return fail(header.line, QStringLiteral("the column '%1' is missing").arg(name));

    QSet<QString> names;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        // Every index in the column map is below the header's field count, so equal counts keep
        // the lookups below within the record.
        if (record.fields.size() != header.fields.size())
            return fail(record.line,
                        QStringLiteral("%1 fields, expected %2")
                            .arg(QString::number(record.fields.size()), QString::number(header.fields.size())));
        // Only for columns the header has: the map gives 0 for a missing name, which would be the
        // record's first cell.
        auto cell = [&](const char *name) { return record.fields[column.value(QLatin1String(name))]; };
        Condition c;
        c.name = cell("condition");
        if (const QString problem = nameProblem(c.name); !problem.isEmpty())
            return fail(record.line, QStringLiteral("the condition's name %1").arg(problem));
        if (names.contains(c.name))
            return fail(record.line, QStringLiteral("the condition '%1' appears twice").arg(c.name));
        names.insert(c.name);
        if (const QString problem = readMethod(record.fields, column, &c); !problem.isEmpty())
            return fail(record.line, problem);
        struct Number
        {
            const char *column;
            std::int32_t *out;
            int low, high;
        };
        // Number writes through a pointer to std::int32_t, while Condition::repeats is an int, so
        // the value is read here and copied afterwards.
        std::int32_t repeats = 0;
        const bool starts = c.method == Method::Adjustment || c.method == Method::Staircase;
        // A null target marks a starting size this method does not use; readMethod() has already
        // made sure that such a cell is empty.
        const Number numbers[] = {{"test_side", &c.testSide, 1, kMaxSide},
                                  {"inducing_side", &c.inducingSide, 1, kMaxSide},
                                  {"start_1", starts ? &c.firstStart : nullptr, 1, kMaxSide},
                                  {"start_2", starts ? &c.secondStart : nullptr, 1, kMaxSide},
                                  {"repeats", &repeats, 1, kMaxRepeats}};
        for (const Number &n : numbers) {
            if (!n.out)
                continue;
            // Can fail only for start_1 and start_2, as the header check has required the others.
            if (!column.contains(QLatin1String(n.column)))
                return fail(record.line, missingColumn(n.column, c.method));
            const std::optional<int> value = parseWholeNumber(cell(n.column), n.low, n.high);
            if (!value)
                return fail(record.line, QStringLiteral("%1 %2").arg(QLatin1String(n.column),
                                                                     notAWholeNumber(cell(n.column), n.low, n.high)));
            *n.out = *value;
        }
        c.repeats = repeats;
        if (const QString problem = readForcedChoice(record.fields, column, &c); !problem.isEmpty())
            return fail(record.line, problem);
        // Without the column the test stays on the left; with it, an empty cell is refused.
        if (column.contains(QStringLiteral("test_position"))) {
            const QString position = cell("test_position");
            if (position != u"left" && position != u"right")
                return fail(record.line, QStringLiteral("test_position '%1' is neither left nor right").arg(position));
            c.testOnRight = position == u"right";
        }
        conditions->append(c);
    }
    // Reached with a header alone, which passes every check above.
    if (conditions->isEmpty())
        return fail(header.line, QStringLiteral("no condition below the header"));
    return true;
}

bool readDesignFile(const QString &path, QList<Condition> *conditions, QString *error)
{
    // The size limit applies before anything is parsed. A file that cannot be read has no line to
    // name, so its error is passed on unchanged, and the caller's list is not touched.
    const SmallFile file = readSmallFile(path, kMaxDesignBytes);
    if (!file.ok()) {
        *error = file.error;
        return false;
    }
    return parseDesign(path, file.bytes, conditions, error);
}
