// The experiment window: both stimulus panels, the experimenter's fields, the adjustment field
// and the buttons, with the trial control that binds them to the figures.
#pragma once

#include "core/options.h"
#include "core/results.h"
#include "core/startchoice.h"
#include "core/trialrecorder.h"
#include "errorbox.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class PushButton;
class SpinEdit;
class StimulusPanel;

// What a run brings to the window beyond the design. Every part has the design's default:
// a fair coin seeded from the clock, the modal boxes, nothing recorded, no end, the desktop's
// key repeat.
struct SessionSetup
{
    std::unique_ptr<StartChoice> choice;
    std::unique_ptr<ErrorReporter> reporter;
    std::unique_ptr<Clock> clock;
    RunInfo run;
    RowQueue *rows = nullptr; // where finished trials go; not owned; null: nothing is recorded
    QString resultsPath;      // the file behind `rows`, named in messages
    std::optional<int> trials;
    std::optional<KeyRepeat> keyRepeat;
};

class ExperimentWindow : public QWidget
{
    Q_OBJECT
public:
    // The first trial runs before the constructor returns.
    explicit ExperimentWindow(SessionSetup setup = {}, QWidget *parent = nullptr);
    ~ExperimentWindow() override;

    // The seed of this run's starting sizes, to be printed so that the run can be repeated.
    std::uint64_t seed() const { return m_setup.choice->seedValue(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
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
    // Ends the trial in progress, if any, and writes its row after any still unwritten.
    void endTrial(EndedBy how);
    void showRecordingState(bool writing);

    SessionSetup m_setup;
    TrialRecorder m_recorder;
    bool m_sessionComplete = false;
    bool m_recordingWorks = false;                 // what the notice says: rows are being written
    std::optional<std::int32_t> m_drawnComparison; // the side the comparison panel shows

    StimulusPanel *m_testPanel = nullptr;
    StimulusPanel *m_comparisonPanel = nullptr;
    QLineEdit *m_testSide = nullptr;
    QLineEdit *m_inducingSide = nullptr;
    QLineEdit *m_firstStartSize = nullptr;
    QLineEdit *m_secondStartSize = nullptr;
    QLineEdit *m_savePath = nullptr;
    SpinEdit *m_adjustment = nullptr;
    PushButton *m_nextTrialButton = nullptr;
    QLabel *m_recordingNotice = nullptr;
};
