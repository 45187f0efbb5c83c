/*
 * Builds the form that opens a session and keeps its answers consistent with the data folder. Each
 * edit of the ID or of the pilot tick runs updateForParticipant(), which lists the folder's files
 * afresh and derives from them the ID's history, its cell, the labels and whether Start is
 * enabled. accept() runs the same update once more, asks a question if the history calls for one,
 * and only then lets the dialog close. The history, the cell and the resume flag are the state
 * behind the public getters, so the caller should read those after acceptance.
 */
#include "startdialog.h"

#include "common/programfont.h"
#include "common/texts.h"
#include "session/options.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kDialogFontHeight = 16;

} // namespace

StartDialog::StartDialog(const StudyFile &study, std::optional<qint64> plannedTrials,
                         std::function<bool(const QString &path)> nothingLeft, QWidget *parent)
    : QDialog(parent), m_study(study), m_plannedTrials(plannedTrials), m_nothingLeft(std::move(nothingLeft))
{
    setObjectName(QStringLiteral("StartDialog"));
    setWindowTitle(texts::startDialogTitle());
    setFont(programFont(kDialogFontHeight));

    auto *form = new QFormLayout;
    m_participantEdit = new QLineEdit(this);
    m_participantEdit->setObjectName(QStringLiteral("participantEdit"));
    auto *participantLabel = new QLabel(texts::participantLabel(), this);
    participantLabel->setBuddy(m_participantEdit);
    form->addRow(participantLabel, m_participantEdit);
    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("problemLabel"));
    m_problemLabel->setWordWrap(true);
    QPalette warning = m_problemLabel->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    m_problemLabel->setPalette(warning);
    m_problemLabel->hide();
    form->addRow(m_problemLabel);
    m_sessionValue = new QLabel(this);
    m_sessionValue->setObjectName(QStringLiteral("sessionValue"));
    form->addRow(texts::sessionLabel(), m_sessionValue);

    // Plain text matters because study, file and screen names are shown here: a label left to
    // detect the format could take a name containing markup for rich text.
    auto value = [this](const char *name, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setMargin(1); // room for the ink of a last letter that reaches past its advance
        return label;
    };
    form->addRow(texts::studyLabel(), value("studyValue", m_study.displayName()));
    form->addRow(texts::designLabel(),
                 value("designValue",
                       m_study.designPath.isEmpty() ? texts::noDesign() : QFileInfo(m_study.designPath).fileName()));
    form->addRow(
        texts::displayLabel(),
        value("displayValue", m_study.observer.value_or(false) ? texts::observerDisplay() : texts::experimentWindow()));
    form->addRow(texts::screenLabel(),
                 value("screenValue", m_study.screen.isEmpty() ? texts::defaultScreen() : m_study.screen));
    // Starts empty; updateForParticipant() fills it once there is a usable ID.
    m_cellValue = value("cellValue", QString());
    form->addRow(texts::counterbalanceLabel(), m_cellValue);
    m_pilotCheck = new QCheckBox(texts::pilotCheck(), this);
    m_pilotCheck->setObjectName(QStringLiteral("pilotCheck"));
    form->addRow(m_pilotCheck);

    m_startButton = new QPushButton(texts::startButton(), this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setDefault(true);
    auto *cancelButton = new QPushButton(texts::cancelButton(), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default, so Cancel would take over Enter while it has the
    // focus. With this off, Enter goes to Start even then.
    cancelButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_startButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_startButton, &QPushButton::clicked, this, &StartDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &StartDialog::reject);
    connect(m_participantEdit, &QLineEdit::textChanged, this, &StartDialog::updateForParticipant);
    // The tick changes what dataFolder() returns, so the session number and the cell have to be
    // worked out again.
    connect(m_pilotCheck, &QCheckBox::toggled, this, &StartDialog::updateForParticipant);
    // Sets the state for the still empty ID, with Start disabled. It touches the labels, the tick
    // and the button, so it has to come after all of them are made.
    updateForParticipant();
    m_participantEdit->setFocus();
}

// Spaces around an ID are a slip of the keyboard, not part of it: "P01 " is P01.
QString StartDialog::participant() const
{
    return m_participantEdit->text().trimmed();
}

bool StartDialog::pilot() const
{
    return m_pilotCheck->isChecked();
}

QString StartDialog::dataFolder() const
{
    return pilot() ? pilotFolder(m_study.dataFolder) : m_study.dataFolder;
}

// An empty ID disables Start without a message, while an unusable one also shows the problem. In
// both cases the history is reset to its default, so nothing from a previously typed ID remains.
void StartDialog::updateForParticipant()
{
    const QString id = participant();
    const QString problem = id.isEmpty() ? QString() : participantProblem(id);
    // The text from participantProblem() only decides whether there is a problem; the label shows
    // one fixed message for all of them.
    m_problemLabel->setText(problem.isEmpty() ? QString() : texts::participantNotAFileName());
    m_problemLabel->setVisible(!problem.isEmpty());
    m_startButton->setEnabled(!id.isEmpty() && problem.isEmpty());
    // A pilot is numbered and balanced within the pilot folder, which never counts for the real one.
    const QList<ResultsFileName> files = listResultsFiles(dataFolder());
    m_history = id.isEmpty() || !problem.isEmpty() ? ParticipantHistory()
                                                   : participantHistory(dataFolder(), files, id, m_plannedTrials);
    // The callback may be empty and is asked only about a session that looks cut short. When it
    // says nothing is left, the two flags are swapped, so accept() asks the same-person question
    // instead of offering to resume.
    if (m_history.lastSessionInterrupted && m_nothingLeft && m_nothingLeft(m_history.lastSessionPath)) {
        m_history.lastSessionInterrupted = false;
        m_history.hasCompletedSession = true;
    }
    // Worked out even for an empty or refused ID; the label below hides the result, and accept()
    // does not get past its first check.
    m_cell = cellForRank(m_study.scheme(), participantRank(files, id));
    m_sessionValue->setText(id.isEmpty() || !problem.isEmpty() ? QString() : QString::number(m_history.nextSession));
    m_cellValue->setText(id.isEmpty() || !problem.isEmpty() ? QString() : cellText());
}

QString StartDialog::cellText() const
{
    if (m_study.counterbalance.isEmpty())
        return texts::noCounterbalance();
    // In the order the study lists the factors, as the cells are numbered.
    QStringList levels;
    for (BalancedFactor factor : m_study.counterbalance) {
        switch (factor) {
        case BalancedFactor::TestPosition:
            levels << (m_cell.testOnRight.value_or(false) ? texts::testOnRight() : texts::testOnLeft());
            break;
        case BalancedFactor::StartOrder:
            levels << (m_cell.secondStartFirst.value_or(false) ? texts::secondStartFirst() : texts::firstStartFirst());
            break;
        case BalancedFactor::BlockOrder: {
            QStringList names;
            // The block order holds indexes into the study's conditions: with conditions A and B,
            // the order 1, 0 reads "B A".
            for (int c : m_cell.blockOrder.value_or(QList<int>()))
                names << m_study.conditions.value(c).name;
            levels << texts::blockOrder(names.join(QStringLiteral(" ")));
            break;
        }
        }
    }
    return texts::counterbalanceCell(m_cell.number, counterbalanceCells(m_study.scheme()),
                                     levels.join(QStringLiteral(", ")));
}

void StartDialog::accept()
{
    // The folder may have changed since the last keystroke, so history and cell are read again
    // before anything is decided on them.
    updateForParticipant();
    // accept() is a public slot and can be called without the button, so the button's state is
    // checked here as the one rule for a usable ID.
    if (!m_startButton->isEnabled()) {
        m_participantEdit->setFocus();
        return;
    }
    // Cleared on every attempt, so that session() and resumePath() point to the last session only
    // if resuming is chosen in this call.
    m_resume = false;
    const QString id = participant();
    // Tested before the completed case: if both hold, only the resume question is asked.
    if (m_history.lastSessionInterrupted) {
        QMessageBox box(
            QMessageBox::Question, texts::startDialogTitle(),
            texts::resumeQuestion(id, m_history.lastSession, m_history.lastSessionRows, m_plannedTrials.value_or(0)),
            QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("resumeBox"));
        QPushButton *resume = box.addButton(texts::resumeButton(), QMessageBox::AcceptRole);
        resume->setObjectName(QStringLiteral("resumeButton"));
        QPushButton *fresh = box.addButton(texts::newSessionButton(m_history.nextSession), QMessageBox::AcceptRole);
        fresh->setObjectName(QStringLiteral("newSessionButton"));
        QPushButton *back = box.addButton(texts::backButton(), QMessageBox::RejectRole);
        back->setObjectName(QStringLiteral("backButton"));
        // Enter or Escape alone goes back to the form, so neither resuming nor starting a new
        // session happens without a deliberate choice.
        box.setDefaultButton(back);
        box.setEscapeButton(back);
        box.exec();
        // Resume and new session share the accept role, so the clicked button itself has to be
        // compared. Whatever is neither of them counts as going back, with the ID selected so that
        // typing replaces it.
        if (box.clickedButton() != resume && box.clickedButton() != fresh) {
            m_participantEdit->setFocus();
            m_participantEdit->selectAll();
            return;
        }
        m_resume = box.clickedButton() == resume;
    } else if (m_history.hasCompletedSession) {
        QMessageBox box(QMessageBox::Question, texts::startDialogTitle(),
                        texts::samePersonQuestion(id, m_history.nextSession), QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("samePersonBox"));
        QPushButton *same = box.addButton(texts::samePersonButton(), QMessageBox::AcceptRole);
        same->setObjectName(QStringLiteral("samePersonButton"));
        QPushButton *back = box.addButton(texts::backButton(), QMessageBox::RejectRole);
        back->setObjectName(QStringLiteral("backButton"));
        // Enter alone must not put two people under one ID.
        box.setDefaultButton(back);
        box.setEscapeButton(back);
        box.exec();
        if (box.clickedButton() != same) {
            m_participantEdit->setFocus();
            m_participantEdit->selectAll();
            return;
        }
    }
    // Reached directly when the ID has neither an interrupted nor a completed session, otherwise
    // only after a confirming answer.
    QDialog::accept();
}
