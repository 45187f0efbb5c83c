// The observer's display: one full-screen white window that shows only the two figures, with no
// number, caption or frame, and is driven from the keyboard. Before the first trial it shows an
// instruction, between trials a blank screen, after a planned session's last trial its end.
//
// Keys: ↑/↓ step the comparison by one pixel (held keys as in the adjustment field); Enter or
// Space ends the trial; Esc asks whether to end the session, and a second Esc ends it. Keys that
// arrive while no trial is shown do nothing to any trial.
#pragma once

#include "heldkeytimer.h"
#include "session/trialloop.h"
#include "stimulus/comparison.h"
#include "stimulus/observerlayout.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>

class QTimer;

class ObserverDisplay : public QWidget, private TrialDisplay
{
    Q_OBJECT
public:
    explicit ObserverDisplay(SessionSetup setup, QWidget *parent = nullptr);
    ~ObserverDisplay() override;

    std::uint64_t seed() const { return m_loop.seed(); }
    const TrialLoop &loop() const { return m_loop; }
    // The display is gone and the program is ending: the trial in progress, if any, is recorded
    // as closed. False when none was in progress.
    bool recordLostDisplay();

    enum class Screen { Instruction, Trial, Question, Blank, Break, End };
    Screen screen() const { return m_screen; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintScreen(QPaintEvent *event);
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The loop's requests of the display.
    bool showTrial(const TrialStart &trial, ShownTrial *shown, QString *refusal) override;
    void showTrialEnded(const EndedTrial &ended) override;
    void showInterval() override;
    void showBreak(int block, int blocks) override;
    void showEnd(int trials) override;
    void reportFailure(const QString &text) override;

    void showScreen(Screen screen);
    void startTrial();
    // The blank screen is over: the next trial, or the break that waited for it.
    void afterBlank();
    void endTrial(EndedBy how);
    void step(int direction);
    void stopHeldKey();
    std::optional<ObserverLayout> layout() const;
    void drawText(QPainter &painter, const QString &text, const QString &footer);

    TrialLoop m_loop;
    int m_separationPx = kDefaultSeparationPx;
    std::pair<std::int32_t, std::int32_t> m_testSides; // the test figure's, painted from them
    ComparisonRects m_comparisonBlack;                 // the comparison square at m_value, painted from these
    Screen m_screen = Screen::Instruction;
    std::int32_t m_value = 0;   // the comparison's side
    bool m_testOnRight = false; // the trial's condition puts the test figure on the right
    int m_breakAfterBlock = 0;  // the block the break screen closes
    bool m_breakDue = false;    // the blank screen leads to the break
    qint64 m_breakShownMs = 0;  // when the break screen came
    // A forced-choice trial: answered by ← or →; with a limited exposure its figures are cleared
    // once that time has passed from the frame that showed them.
    bool m_forcedChoice = false;
    bool m_figuresCleared = false;
    std::optional<qint64> m_shownAtMs;
    std::optional<qint64> m_clearedAtMs;
    QTimer *m_exposureTimer = nullptr;
    HeldKeyTimer *m_heldKey = nullptr; // with the program's own key repeat
    QTimer *m_blankTimer = nullptr;
};
