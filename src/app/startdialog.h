// The dialog a study's session starts with: the experimenter types the participant's ID, sees the
// session number and the counterbalancing cell the data folder gives that ID, and starts. An ID
// that already completed a session is asked about, an ID whose last session was cut short can
// resume it, and an ID that cannot name a file is refused here, before any file is made.
#pragma once

#include "session/counterbalance.h"
#include "session/datafolder.h"
#include "session/study.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class StartDialog : public QDialog
{
    Q_OBJECT
public:
    // `plannedTrials`: a session's number of trials, practice included, which tells a completed
    // session from one cut short; none for an open-ended session.
    // `nothingLeft`, where given, tells of a session file with fewer rows than that whether it has
    // nothing left to run all the same (a staircase that ended early), so that it counts as
    // completed, not as cut short.
    StartDialog(const StudyFile &study, std::optional<qint64> plannedTrials,
                std::function<bool(const QString &path)> nothingLeft = {}, QWidget *parent = nullptr);

    // Once accepted: what the session is to be.
    QString participant() const;
    bool pilot() const;
    int session() const { return m_resume ? m_history.lastSession : m_history.nextSession; }
    // Whether to go on with the ID's last session, recorded in resumePath(), instead of a new one.
    bool resume() const { return m_resume; }
    QString resumePath() const { return m_resume ? m_history.lastSessionPath : QString(); }
    CounterbalanceCell cell() const { return m_cell; }
    // The folder the session records to: the study's, or its pilot/ folder.
    QString dataFolder() const;

public slots:
    void accept() override;

private:
    void updateForParticipant();
    QString cellText() const;

    StudyFile m_study;
    std::optional<qint64> m_plannedTrials;
    std::function<bool(const QString &path)> m_nothingLeft;
    ParticipantHistory m_history;
    CounterbalanceCell m_cell;
    bool m_resume = false;
    QLineEdit *m_participantEdit = nullptr;
    QLabel *m_sessionValue = nullptr;
    QLabel *m_cellValue = nullptr;
    QLabel *m_problemLabel = nullptr;
    QCheckBox *m_pilotCheck = nullptr;
    QPushButton *m_startButton = nullptr;
};
