#include "calibration.h"

#include "common/safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cmath>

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
                             .arg(path, QString::number(sectionLine), values.value(QStringLiteral("px_per_mm")),
                                  decimal(kMinPxPerMm), decimal(kMaxPxPerMm));
            return;
        }
        c.pxPerMm = *px;
        if (values.contains(QStringLiteral("viewing_distance_mm"))) {
            c.viewingDistanceMm = number(values.value(QStringLiteral("viewing_distance_mm")), kMinViewingDistanceMm,
                                         kMaxViewingDistanceMm);
            if (!c.viewingDistanceMm) {
                *problems << QStringLiteral("%1:%2: viewing_distance_mm '%3' is not a number from %4 to %5; the "
                                            "entry is left out")
                                 .arg(path, QString::number(sectionLine),
                                      values.value(QStringLiteral("viewing_distance_mm")),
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
            *error = QStringLiteral("%1:%2: %3").arg(path, QString::number(k + 1), what);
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
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray text = file.read(kMaxFileBytes + 1);
    if (text.size() > kMaxFileBytes) {
        *error = QStringLiteral("%1: larger than 1 MiB").arg(path);
        return false;
    }
    return parseCalibrations(path, text, entries, problems, error);
}

QByteArray calibrationsText(const Calibrations &entries)
{
    QString out = QStringLiteral("# zelqor: each screen's pixels per millimetre, measured with an ID-1 card "
                                 "(zelqor --calibrate)\n");
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        out += QStringLiteral("\n[%1]\npx_per_mm=%2\n").arg(it.key(), decimal(it->pxPerMm));
        if (it->viewingDistanceMm)
            out += QStringLiteral("viewing_distance_mm=%1\n").arg(decimal(*it->viewingDistanceMm));
        if (!it->measured.isEmpty())
            out += QStringLiteral("measured=%1\n").arg(it->measured);
    }
    return out.toUtf8();
}

bool storeCalibration(const QString &path, const QString &key, const ScreenCalibration &calibration, QString *error)
{
    Calibrations entries;
    QStringList problems;
    QString why;
    if (!readCalibrations(path, &entries, &problems, &why)) {
        *error = QStringLiteral("%1; it is left as it is (mend or remove it)").arg(why);
        return false;
    }
    entries.insert(key, calibration);
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = QStringLiteral("%1: cannot create the folder").arg(QFileInfo(path).path());
        return false;
    }
    const QByteArray text = calibrationsText(entries);
    switch (saveFileSafely(path, [&text](QIODevice &device) { return device.write(text) == text.size(); })) {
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
