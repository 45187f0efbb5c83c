// A whole session through the trial loop with a simulated observer in place of a person and a
// display: every trial shown at once and answered by the model, the same rows written.
#pragma once

#include "simulatedobserver.h"
#include "trialloop.h"

class SimulatedRun : private TrialDisplay
{
public:
    // The observer's draws are seeded by the run's seed, so that the same seed gives the same
    // answers and the same sides.
    SimulatedRun(TrialLoop &loop, const ObserverModel &model);

    // Runs the plan to its end; gives the number of trials run.
    int run();

private:
    bool showTrial(const TrialStart &trial, ShownTrial *shown, QString *refusal) override;
    void showTrialEnded(const EndedTrial &) override {}
    void showInterval() override {}
    void showBreak(int, int) override {}
    void showEnd(int) override {}
    void reportFailure(const QString &) override {}

    TrialLoop &m_loop;
    ObserverModel m_model;
    std::optional<SimulatedObserver> m_observer;
    TrialStart m_trial;
};
