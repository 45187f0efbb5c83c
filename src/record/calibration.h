// What a screen measures, kept per screen: its pixels per millimetre (measured with a card) and,
// optionally, the viewing distance of the chin rest in front of it, in a per-user file,
// $XDG_CONFIG_HOME/zelqor/screens.ini (~/.config/zelqor/screens.ini by default):
//
//   [name=HDMI-1;manufacturer=Dell;model=U2419H;serial=7X1;size=1920x1080]
//   px_per_mm=3.7757
//   viewing_distance_mm=573
//   measured=2026-12-16T09:05:03.042+09:00
//
// Lines starting with # are comments. A file that cannot be read or is not of this form is
// reported and ignored, never fatal; an entry whose values the program would not accept is
// reported and left out.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The calibration values the program and the summary accept.
inline constexpr double kMinPxPerMm = 0.5, kMaxPxPerMm = 100;
inline constexpr double kMinViewingDistanceMm = 50, kMaxViewingDistanceMm = 100000;

// What identifies a screen, as far as the system reports it.
struct ScreenIdentity
{
    QString name;
    QString manufacturer;
    QString model;
    QString serial;
    QSize size; // device pixels
};

// The section name for the screen: every part that the system reports, and its resolution.
QString screenKey(const ScreenIdentity &screen);

struct ScreenCalibration
{
    double pxPerMm = 0;
    std::optional<double> viewingDistanceMm;
    QString measured; // when, as an ISO 8601 time
};

using Calibrations = QMap<QString, ScreenCalibration>;

// The file the calibrations are kept in.
QString calibrationFilePath();

// Reads the file's text. False with the reason ("FILE:LINE: what is wrong") when it is not of
// the calibration file's form; entries with values out of range go to `problems` and are left out.
bool parseCalibrations(const QString &path, const QByteArray &text, Calibrations *entries, QStringList *problems,
                       QString *error);
// Reads the file; a missing file is an empty, valid one.
bool readCalibrations(const QString &path, Calibrations *entries, QStringList *problems, QString *error);
QByteArray calibrationsText(const Calibrations &entries);

// Adds or replaces the screen's entry and writes the file through the safe save (only ever over
// a regular file). A file that is not of the calibration file's form is left as it is: false.
// Everything else in the file stays as it was, byte for byte: comments, blank lines and the other
// screens' entries, even those this program would not use. The read, the change and the rename
// happen under an exclusive lock on `path`.lock, so that stores at once each keep their entry.
bool storeCalibration(const QString &path, const QString &key, const ScreenCalibration &calibration, QString *error);
