// The experiment window: both stimulus panels, the experimenter's fields, the adjustment field
// and the buttons, with the trial control that binds them to the figures.
#pragma once

#include "errorbox.h"
#include "session/keyrepeat.h"
#include "session/trialloop.h"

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

class ExperimentWindow : public QWidget, private TrialDisplay
{
    Q_OBJECT
public:
    // Where the window stands, from the top-left corner of its screen.
    static constexpr QPoint kDesignPosition{4, 13};

    // The first trial runs before the constructor returns. Without a reporter, the modal boxes.
    explicit ExperimentWindow(SessionSetup setup = {}, std::unique_ptr<ErrorReporter> reporter = nullptr,
                              QWidget *parent = nullptr);
    ~ExperimentWindow() override;

    // The seed of this run's starting sizes, to be printed so that the run can be repeated.
    std::uint64_t seed() const { return m_loop.seed(); }
    const TrialLoop &loop() const { return m_loop; }
    // The display is gone and the program is ending: the trial in progress, if any, is recorded
    // as closed, without touching the screen. False when none was in progress.
    bool recordLostDisplay();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls(const std::optional<KeyRepeat> &keyRepeat);
    void connectGuarded(PushButton *button, void (ExperimentWindow::*handler)());

    // The loop's requests of the window.
    bool showTrial(const TrialStart &trial, ShownTrial *shown, QString *refusal) override;
    void showTrialEnded(const EndedTrial &ended) override;
    void showInterval() override;
    void showBreak(int block, int blocks) override;
    void showEnd(int trials) override;
    void reportFailure(const QString &text) override;

    // Handlers. Those that can fail raise AppError; Qt reaches them only through runGuarded.
    void startNextTrial();
    // Shows the trial from the fields; raises AppError for a field that holds no size.
    ShownTrial drawTrial(const TrialStart &trial);
    // Gives the sides it drew with.
    std::pair<std::int32_t, std::int32_t> drawTestFigure();
    void saveTestStimulus();
    // The comparison follows the adjustment field; a text that is not an integer reads as 0, so
    // this path has nothing that can fail. A change redraws only the pixels that differ; a
    // trial draws the whole panel.
    void onAdjustmentChanged() noexcept;
    void drawComparison() noexcept;
    void showRecordingState(bool writing);
    void refreshNotice();
    std::optional<std::int32_t> currentAdjustedSize() const;

    std::unique_ptr<ErrorReporter> m_reporter;
    TrialLoop m_loop;
    // With a design: the trial's condition, for the notice.
    struct NoticeCondition
    {
        QString name;
        bool practice = false;
        int trial = 0;
        int trials = 0;
    };
    std::optional<NoticeCondition> m_noticeCondition;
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
