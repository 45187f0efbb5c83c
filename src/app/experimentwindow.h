// The experiment window: both stimulus panels, the experimenter's fields, the adjustment field
// and the buttons, with the trial control that binds them to the figures.
#pragma once

#include "core/startchoice.h"
#include "errorbox.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class PushButton;
class SpinEdit;
class StimulusPanel;

class ExperimentWindow : public QWidget
{
    Q_OBJECT
public:
    // The choice and the reporter can be replaced (tests script the choice and record errors);
    // by default the choice is clock-seeded and failures open the modal error box. The first
    // trial runs before the constructor returns.
    explicit ExperimentWindow(std::unique_ptr<StartChoice> choice = std::make_unique<ClockSeededChoice>(),
                              std::unique_ptr<ErrorReporter> reporter = nullptr, QWidget *parent = nullptr);
    ~ExperimentWindow() override;

private:
    void createControls();
    void connectGuarded(PushButton *button, void (ExperimentWindow::*handler)());

    // Handlers. Those that can fail raise AppError; Qt reaches them only through runGuarded.
    void startFirstTrial();
    void startNextTrial();
    void drawTestFigure();
    void saveTestStimulus();
    // The comparison follows the adjustment field; a text that is not an integer reads as 0, so
    // this path has nothing that can fail.
    void onAdjustmentChanged() noexcept;
    void drawComparison() noexcept;

    std::unique_ptr<StartChoice> m_choice;
    std::unique_ptr<ErrorReporter> m_reporter;

    StimulusPanel *m_testPanel = nullptr;
    StimulusPanel *m_comparisonPanel = nullptr;
    QLineEdit *m_testSide = nullptr;
    QLineEdit *m_inducingSide = nullptr;
    QLineEdit *m_firstStartSize = nullptr;
    QLineEdit *m_secondStartSize = nullptr;
    QLineEdit *m_savePath = nullptr;
    SpinEdit *m_adjustment = nullptr;
    PushButton *m_closeButton = nullptr;
    PushButton *m_nextTrialButton = nullptr;
    PushButton *m_drawComparisonButton = nullptr;
    PushButton *m_saveButton = nullptr;
};
