// The experiment window: both stimulus panels, the experimenter's fields, the adjustment field
// and the buttons, with the trial control that binds them to the figures.
#pragma once

#include "errorbox.h"
#include "session/keyrepeat.h"
#include "session/session.h"

#include <QPoint>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class PushButton;
class SpinEdit;
class ComparisonPanel;
class TestPanel;

// What a run brings to the window beyond the design. Every part has the design's default:
// a fair coin seeded from the clock, the modal boxes, nothing recorded, no end, the desktop's
// key repeat.
struct SessionSetup
{
    std::unique_ptr<StartChoice> choice;
    std::unique_ptr<ErrorReporter> reporter;
    std::unique_ptr<Clock> clock;
    RunInfo run;
    ResultsFile *results = nullptr; // where finished trials go; open, not owned; null: nothing is recorded
    std::optional<int> trials;
    std::optional<Design> design; // its conditions fill the four size fields, trial by trial
    std::optional<KeyRepeat> keyRepeat;
};

class ExperimentWindow : public QWidget
{
    Q_OBJECT
public:
    // Where the window stands, from the top-left corner of its screen.
    static constexpr QPoint kDesignPosition{4, 13};

    // The first trial runs before the constructor returns.
    explicit ExperimentWindow(SessionSetup setup = {}, QWidget *parent = nullptr);
    ~ExperimentWindow() override;

    // The seed of this run's starting sizes, to be printed so that the run can be repeated.
    std::uint64_t seed() const { return m_session.seed(); }
    const Session &session() const { return m_session; }
    // The display is gone and the program is ending: the trial in progress is recorded as closed,
    // without touching the screen.
    void recordLostDisplay() { m_session.endTrial(EndedBy::Close, currentAdjustedSize()); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls(const std::optional<KeyRepeat> &keyRepeat);
    void connectGuarded(PushButton *button, void (ExperimentWindow::*handler)());

    // Handlers. Those that can fail raise AppError; Qt reaches them only through runGuarded.
    void startFirstTrial();
    void startNextTrial();
    // Gives the sides it drew with.
    std::pair<std::int32_t, std::int32_t> drawTestFigure();
    void saveTestStimulus();
    // The comparison follows the adjustment field; a text that is not an integer reads as 0, so
    // this path has nothing that can fail. A change redraws only the pixels that differ; a
    // trial draws the whole panel.
    void onAdjustmentChanged() noexcept;
    void drawComparison() noexcept;
    // Ends the trial in progress, if any, and shows how writing its row went.
    void endTrial(EndedBy how);
    void showRecordingState(bool writing);
    void refreshNotice();
    std::optional<std::int32_t> currentAdjustedSize() const;

    std::unique_ptr<ErrorReporter> m_reporter;
    Session m_session;
    QString m_conditionNotice;     // with a design: which condition and trial
    bool m_recordingWorks = false; // what the notice says: rows are being written

    TestPanel *m_testPanel = nullptr;
    ComparisonPanel *m_comparisonPanel = nullptr;
    QLineEdit *m_testSide = nullptr;
    QLineEdit *m_inducingSide = nullptr;
    QLineEdit *m_firstStartSize = nullptr;
    QLineEdit *m_secondStartSize = nullptr;
    QLineEdit *m_savePath = nullptr;
    SpinEdit *m_adjustment = nullptr;
    PushButton *m_nextTrialButton = nullptr;
    QLabel *m_recordingNotice = nullptr;
};
