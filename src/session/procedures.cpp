/*
 * Keeps one adaptive state per condition, in the design's own order, so that a trial's condition
 * index finds both its method and its state. side() reads that state to choose what a trial shows
 * and answer() changes it, so the answers given so far decide the next side.
 */
#include "procedures.h"

Procedures::Procedures(const Design &design)
{
    // Conditions with neither a staircase nor a quest keep an empty State, so the indexes of
    // m_states and m_methods stay in step.
    m_states.resize(std::size_t(design.conditions.size()));
    for (qsizetype k = 0; k < design.conditions.size(); ++k) {
        const Condition &c = design.conditions[k];
        m_methods.append(c.method);
        State &state = m_states[std::size_t(k)];
        if (c.method == Method::Staircase) {
            state.tracks[0].emplace(c.firstStart, c.steps, c.reversals);
            state.tracks[1].emplace(c.secondStart, c.steps, c.reversals);
        } else if (c.method == Method::Quest) {
            state.quest = std::make_unique<QuestPlus>(c.questMin, c.questMax, c.lapse);
        }
    }
}

const Staircase *Procedures::track(int condition, int track) const
{
    if (condition < 0 || std::size_t(condition) >= m_states.size() || track < 1 || track > 2)
        return nullptr;
    // Tracks are numbered from 1 but stored from 0: track 2 is tracks[1].
    const std::optional<Staircase> &t = m_states[std::size_t(condition)].tracks[track - 1];
    return t ? &*t : nullptr;
}

const QuestPlus *Procedures::quest(int condition) const
{
    if (condition < 0 || std::size_t(condition) >= m_states.size())
        return nullptr;
    return m_states[std::size_t(condition)].quest.get();
}

std::optional<std::int32_t> Procedures::side(const PlannedTrial &trial) const
{
    // An index outside the list reads as Adjustment and so gives no side.
    const Method method = m_methods.value(trial.condition, Method::Adjustment);
    if (method == Method::Adjustment)
        return std::nullopt;
    if (trial.practice || method == Method::Constant)
        return trial.side;
    if (const Staircase *t = track(trial.condition, trial.track))
        return t->side();
    if (const QuestPlus *q = quest(trial.condition))
        return q->nextSide();
    return std::nullopt;
}

bool Procedures::isDropped(const PlannedTrial &trial) const
{
    if (trial.practice)
        return false;
    // track() gives null for the other methods, so their trials are never dropped.
    const Staircase *t = track(trial.condition, trial.track);
    return t && t->isFinished();
}

void Procedures::answer(const PlannedTrial &trial, std::int32_t side, bool comparisonLarger)
{
    if (trial.practice || trial.condition < 0 || std::size_t(trial.condition) >= m_states.size())
        return;
    State &state = m_states[std::size_t(trial.condition)];
    if (trial.track >= 1 && trial.track <= 2 && state.tracks[trial.track - 1])
        state.tracks[trial.track - 1]->answer(comparisonLarger);
    else if (state.quest)
        state.quest->update(side, comparisonLarger);
}
