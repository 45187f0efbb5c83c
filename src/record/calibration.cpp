#include "calibration.h"

#include "common/errortext.h"
#include "common/safesave.h"
#include "common/smallfile.h"
#include "common/visibletext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Brackets, separators, the escape itself and control characters are written %XX, so that any
// name the system reports fits in a section name and reads back the same.
QString escaped(const QString &part)
{
    QString out;
    for (QChar c : part) {
        const bool special = c == u'%' || c == u'[' || c == u']' || c == u';' || c == u'=' || c.unicode() < 0x20 ||
                             c.category() == QChar::Other_Control;
        if (special && c.unicode() < 0x100)
            out += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QChar(u'0')).toUpper();
        else if (!special)
            out += c;
    }
    return out;
}

std::optional<double> number(const QString &text, double low, double high)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

QString decimal(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString screenKey(const ScreenIdentity &screen)
{
    return QStringLiteral("name=%1;manufacturer=%2;model=%3;serial=%4;size=%5x%6")
        .arg(escaped(screen.name), escaped(screen.manufacturer), escaped(screen.model), escaped(screen.serial),
             QString::number(screen.size.width()), QString::number(screen.size.height()));
}

QString calibrationFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zelqor/screens.ini");
}

bool parseCalibrations(const QString &path, const QByteArray &text, Calibrations *entries, QStringList *problems,
                       QString *error)
{
    entries->clear();
    if (!QUtf8StringView(text).isValidUtf8() || text.contains('\0')) {
        *error = QStringLiteral("%1: not UTF-8 text").arg(path);
        return false;
    }
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    QString section;
    int sectionLine = 0;
    QMap<QString, QString> values;
    auto finish = [&]() {
        if (section.isEmpty())
            return;
        ScreenCalibration c;
        const std::optional<double> px = number(values.value(QStringLiteral("px_per_mm")), kMinPxPerMm, kMaxPxPerMm);
        if (!px) {
            *problems << QStringLiteral("%1:%2: px_per_mm '%3' is not a number from %4 to %5; the entry is left out")
                             .arg(visibleText(path), QString::number(sectionLine),
                                  visibleText(values.value(QStringLiteral("px_per_mm"))), decimal(kMinPxPerMm),
                                  decimal(kMaxPxPerMm));
            return;
        }
        c.pxPerMm = *px;
        if (values.contains(QStringLiteral("viewing_distance_mm"))) {
            c.viewingDistanceMm = number(values.value(QStringLiteral("viewing_distance_mm")), kMinViewingDistanceMm,
                                         kMaxViewingDistanceMm);
            if (!c.viewingDistanceMm) {
                *problems << QStringLiteral("%1:%2: viewing_distance_mm '%3' is not a number from %4 to %5; the "
                                            "entry is left out")
                                 .arg(visibleText(path), QString::number(sectionLine),
                                      visibleText(values.value(QStringLiteral("viewing_distance_mm"))),
                                      decimal(kMinViewingDistanceMm), decimal(kMaxViewingDistanceMm));
                return;
            }
        }
        c.measured = values.value(QStringLiteral("measured"));
        entries->insert(section, c);
    };
    for (int k = 0; k < lines.size(); ++k) {
        QString line = lines[k];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        auto fail = [&](const QString &what) {
            // The message may quote the file's text: what a terminal would act on is escaped.
            *error = QStringLiteral("%1:%2: %3").arg(visibleText(path), QString::number(k + 1), visibleText(what));
            entries->clear();
            return false;
        };
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']') || trimmed.size() < 3)
                return fail(QStringLiteral("a section name must stand in [ ]"));
            finish();
            section = trimmed.mid(1, trimmed.size() - 2);
            sectionLine = k + 1;
            values.clear();
            if (entries->contains(section))
                return fail(QStringLiteral("the screen appears twice"));
            continue;
        }
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq <= 0 || section.isEmpty())
            return fail(QStringLiteral("neither a [screen] line nor name=value under one"));
        const QString name = trimmed.left(eq).trimmed();
        if (name != u"px_per_mm" && name != u"viewing_distance_mm" && name != u"measured")
            return fail(QStringLiteral("unknown value '%1'").arg(name));
        values.insert(name, trimmed.mid(eq + 1).trimmed());
    }
    finish();
    return true;
}

bool readCalibrations(const QString &path, Calibrations *entries, QStringList *problems, QString *error)
{
    entries->clear();
    const SmallFile file = readSmallFile(path, kMaxFileBytes);
    if (file.missing)
        return true; // nothing calibrated yet
    if (!file.ok()) {
        *error = file.error;
        return false;
    }
    return parseCalibrations(path, file.bytes, entries, problems, error);
}

namespace {

// An entry's values as the file has them, each line ended by `eol`.
QString entryValues(const ScreenCalibration &c, const QString &eol)
{
    QString out = QStringLiteral("px_per_mm=%1").arg(decimal(c.pxPerMm)) + eol;
    if (c.viewingDistanceMm)
        out += QStringLiteral("viewing_distance_mm=%1").arg(decimal(*c.viewingDistanceMm)) + eol;
    if (!c.measured.isEmpty())
        out += QStringLiteral("measured=%1").arg(c.measured) + eol;
    return out;
}

// The text of a file of the calibration file's form (parseCalibrations() took it) with the
// screen's entry put in: where the screen has a section, its values are replaced in place; where
// it has none, the section is added at the end. Every other byte stays as it was: comments, blank
// lines, line ends, and the other screens' entries, even those this program would not use.
QByteArray textWithEntry(const QByteArray &text, const QString &key, const ScreenCalibration &calibration)
{
    QByteArray out;
    bool inEntry = false; // among the lines of the screen's own section
    bool found = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype newline = text.indexOf('\n', at);
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        const QByteArray line = text.mid(at, end - at);
        at = end;
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (trimmed.startsWith(u'[')) {
            inEntry = trimmed.mid(1, trimmed.size() - 2) == key;
            out += line;
            if (inEntry) {
                found = true;
                const bool crlf = line.endsWith("\r\n");
                if (!line.endsWith('\n'))
                    out += '\n';
                out += entryValues(calibration, crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")).toUtf8();
            }
            continue;
        }
        // The entry's old values go; its comments and blank lines stay where they were.
        if (inEntry && !trimmed.isEmpty() && !trimmed.startsWith(u'#'))
            continue;
        out += line;
    }
    if (!found) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += QStringLiteral("\n[%1]\n").arg(key).toUtf8() + entryValues(calibration, QStringLiteral("\n")).toUtf8();
    }
    return out;
}

// Held while a store reads, changes and replaces the file, so that two stores at once (two
// screens calibrated together) do not both start from the same old file and one lose the other's
// entry. The lock is on a file of its own beside the store, never removed (a removed lock file
// lets a third store lock a new one while the second still holds the old).
class StoreLock
{
public:
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    explicit StoreLock(const QString &storePath)
    {
        const QByteArray path = QFile::encodeName(storePath + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // Another store holds it for a few milliseconds; one that holds it for long is stuck.
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = QString::fromLocal8Bit(std::strerror(errno));
                return;
            }
            ::usleep(kLockPauseUs);
        }
        m_error = QStringLiteral("another program has been storing a calibration for %1 s").arg(kLockSeconds);
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    bool locked() const { return m_locked; }
    const QString &error() const { return m_error; }

private:
    static constexpr int kLockSeconds = 10;
    static constexpr int kLockPauseUs = 5000;
    static constexpr int kLockAttempts = kLockSeconds * 1000000 / kLockPauseUs;
    int m_fd = -1;
    bool m_locked = false;
    QString m_error;
};

} // namespace

QByteArray calibrationsText(const Calibrations &entries)
{
    QString out = QStringLiteral("# zelqor: each screen's pixels per millimetre, measured with an ID-1 card "
                                 "(zelqor --calibrate)\n");
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        out += QStringLiteral("\n[%1]\n").arg(it.key()) + entryValues(*it, QStringLiteral("\n"));
    return out.toUtf8();
}

bool storeCalibration(const QString &path, const QString &key, const ScreenCalibration &calibration, QString *error)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: cannot create the folder").arg(folder);
        return false;
    }
    const StoreLock lock(path);
    if (!lock.locked()) {
        *error = QStringLiteral("%1: cannot be locked: %2; nothing was stored").arg(path, lock.error());
        return false;
    }
    // Read, changed and replaced under the lock.
    const SmallFile file = readSmallFile(path, kMaxFileBytes);
    if (!file.ok() && !file.missing) {
        *error = QStringLiteral("%1; it is left as it is (mend or remove it)").arg(file.error);
        return false;
    }
    const QByteArray &text = file.bytes;
    Calibrations entries;
    QStringList problems;
    QString why;
    if (!parseCalibrations(path, text, &entries, &problems, &why)) {
        *error = QStringLiteral("%1; it is left as it is (mend or remove it)").arg(why);
        return false;
    }
    Calibrations only;
    only.insert(key, calibration);
    const QByteArray changed = text.isEmpty() ? calibrationsText(only) : textWithEntry(text, key, calibration);
    switch (saveFileSafely(path, [&changed](QIODevice &device) { return device.write(changed) == changed.size(); })) {
    case SaveResult::Saved:
        return true;
    case SaveResult::CannotCreate:
        *error = QStringLiteral("%1: cannot be created or replaced").arg(path);
        return false;
    case SaveResult::WriteFailed:
        *error = QStringLiteral("%1: the write failed; the earlier file is kept").arg(path);
        return false;
    }
    return false;
}
