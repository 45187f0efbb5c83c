#include "design.h"

#include "common/visibletext.h"
#include "csv.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int kMaxSide = 100000;
constexpr int kMaxRepeats = 1000;
constexpr int kMaxNameLength = 64; // characters as a person sees them
// A study has tens of conditions, not thousands: these bound what reading a design costs (its
// cells are held as text while it is checked) far below what the machine has.
constexpr qint64 kMaxDesignBytes = 1024 * 1024;
constexpr qsizetype kMaxConditions = 10000;

std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    return value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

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

} // namespace

bool parseDesign(const QString &path, const QByteArray &data, QList<Condition> *conditions, QString *error)
{
    conditions->clear();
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
    if (records.size() - 1 > kMaxConditions)
        return fail(records[kMaxConditions + 1].line,
                    QStringLiteral("more than %1 conditions").arg(QString::number(kMaxConditions)));

    const QStringList required{"condition", "test_side", "inducing_side", "start_1", "start_2", "repeats"};
    const QStringList known = required + QStringList{"test_position"};
    const CsvRecord &header = records.first();
    QHash<QString, int> column;
    for (int k = 0; k < header.fields.size(); ++k) {
        const QString &name = header.fields[k];
        if (!known.contains(name))
            return fail(
                header.line,
                QStringLiteral("unknown column '%1' (the columns are %2)").arg(name, known.join(QStringLiteral(", "))));
        if (column.contains(name))
            return fail(header.line, QStringLiteral("column '%1' appears twice").arg(name));
        column.insert(name, k);
    }
    for (const QString &name : required)
        if (!column.contains(name))
            return fail(header.line, QStringLiteral("the column '%1' is missing").arg(name));

    QSet<QString> names;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        if (record.fields.size() != header.fields.size())
            return fail(record.line,
                        QStringLiteral("%1 fields, expected %2")
                            .arg(QString::number(record.fields.size()), QString::number(header.fields.size())));
        auto cell = [&](const char *name) { return record.fields[column.value(QLatin1String(name))]; };
        Condition c;
        c.name = cell("condition");
        if (const QString problem = nameProblem(c.name); !problem.isEmpty())
            return fail(record.line, QStringLiteral("the condition's name %1").arg(problem));
        if (names.contains(c.name))
            return fail(record.line, QStringLiteral("the condition '%1' appears twice").arg(c.name));
        names.insert(c.name);
        struct Number
        {
            const char *column;
            std::int32_t *out;
            int low, high;
        };
        std::int32_t repeats = 0;
        const Number numbers[] = {{"test_side", &c.testSide, 1, kMaxSide},
                                  {"inducing_side", &c.inducingSide, 1, kMaxSide},
                                  {"start_1", &c.firstStart, 1, kMaxSide},
                                  {"start_2", &c.secondStart, 1, kMaxSide},
                                  {"repeats", &repeats, 1, kMaxRepeats}};
        for (const Number &n : numbers) {
            const std::optional<int> value = wholeNumber(cell(n.column), n.low, n.high);
            if (!value)
                return fail(record.line, QStringLiteral("%1 '%2' is not a whole number from %3 to %4")
                                             .arg(QLatin1String(n.column), cell(n.column), QString::number(n.low),
                                                  QString::number(n.high)));
            *n.out = *value;
        }
        c.repeats = repeats;
        if (column.contains(QStringLiteral("test_position"))) {
            const QString position = cell("test_position");
            if (position != u"left" && position != u"right")
                return fail(record.line, QStringLiteral("test_position '%1' is neither left nor right").arg(position));
            c.testOnRight = position == u"right";
        }
        conditions->append(c);
    }
    if (conditions->isEmpty())
        return fail(header.line, QStringLiteral("no condition below the header"));
    return true;
}

bool readDesignFile(const QString &path, QList<Condition> *conditions, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("%1:0: not a regular file").arg(visibleText(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1:0: %2").arg(visibleText(path), file.errorString());
        return false;
    }
    const QByteArray data = file.read(kMaxDesignBytes + 1);
    if (data.size() > kMaxDesignBytes) {
        *error = QStringLiteral("%1:0: larger than 1 MiB").arg(visibleText(path));
        return false;
    }
    return parseDesign(path, data, conditions, error);
}
