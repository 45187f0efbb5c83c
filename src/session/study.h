// A study file: everything a session needs apart from the participant, so that an experimenter
// starts each session with the participant's ID alone. An INI file in UTF-8, as QSettings writes
// it, with its keys at the top or under [General]:
//
//   name = Size and surround 2027
//   design = design.csv                 ; relative to the study file
//   blocks = 3
//   display = observer
//   counterbalance = test_position, block_order
//
// It is read line by line, so that every refusal names the line: "FILE:LINE: what is wrong".
// Paths in it are relative to the study file's folder.
#pragma once

#include "counterbalance.h"
#include "keyrepeat.h"
#include "options.h"
#include "record/design.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the file gives; every key is optional.
struct StudyFile
{
    QString path;                // the study file, absolute
    QString name;                // empty: the file's name without its suffix
    QString designPath;          // absolute; empty: none
    QList<Condition> conditions; // the design's, read and checked with the study
    std::optional<int> blocks;
    std::optional<int> practice;
    std::optional<bool> observer; // display = observer (true) or window (false)
    QString screen;
    std::optional<int> separationPx;
    std::optional<int> itiMs;
    std::optional<KeyRepeat> keyRepeat;
    std::optional<int> exposureMs;
    QString instructionsPath; // absolute; empty: none
    QString language;
    bool storedCalibration = false; // calibration = stored
    std::optional<double> pxPerMm;
    std::optional<double> viewingDistanceMm;
    QString dataFolder; // absolute; data/ beside the study file unless given
    QList<BalancedFactor> counterbalance;

    // The study's name to show: `name`, or the file's name without its suffix.
    QString displayName() const;
    CounterbalanceScheme scheme() const { return {counterbalance, int(conditions.size())}; }
};

// Reads a study file's text; `path` names it and is where its relative paths start. The design
// and instructions files it names are read and checked too: a missing one is named with its line
// in the study file, a bad design with its own line in the design file.
bool parseStudy(const QString &path, const QByteArray &data, StudyFile *study, QString *error);
bool readStudyFile(const QString &path, StudyFile *study, QString *error);

// The options of a session of the study: the study's values under the command line's, where
// `given` lists the long names of the options the command line set (as
// QCommandLineParser::optionNames() has them). False, with the reason, when the command line
// asks for what the study rules out (--trials or --schedule with the study's design, say).
bool applyStudy(const StudyFile &study, const QStringList &given, Options *options, QString *error);
