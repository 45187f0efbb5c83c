/*
 * Checks recorded QUEST+ answers by replaying them and, while every shown side matches, gathers
 * the estimate. Two models take the same answers: one starts again from the fresh state for each
 * run and says which side to expect, the other goes on through every run and gives the estimate at
 * the end. The first mismatch ends the replay with a failure and no estimate.
 */
#include "questreplay.h"

const Condition *questConditionOf(const QList<Condition> &design, const SummaryCondition &condition)
{
    for (const Condition &c : design)
        if (c.method == Method::Quest && c.name == condition.name && c.testSide == condition.testSide &&
            c.inducingSide == condition.inducingSide && c.testOnRight == condition.testOnRight)
            return &c;
    return nullptr;
}

QuestReplay replayQuest(const QuestPlus &fresh, const std::vector<QuestRun> &runs)
{
    QuestReplay replay;
    QuestPlus all = fresh;
    bool answered = false;
    for (const QuestRun &run : runs) {
        QuestPlus session = fresh;
        for (const QuestAnswer &a : run.answers) {
            // Asked before update(), because the side shown depended on the run's earlier answers
            // alone, not on this one.
            if (const std::int32_t chosen = session.nextSide(); chosen != a.side) {
                replay.failure =
                    QStringLiteral("trial %1%2 showed the side %3 where the design's QUEST+ chooses %4")
                        .arg(QString::number(a.trial),
                             runs.size() > 1 ? QStringLiteral(" of the run started %1").arg(run.started) : QString(),
                             QString::number(a.side), QString::number(chosen));
                return replay;
            }
            session.update(a.side, a.larger);
            all.update(a.side, a.larger);
            answered = true;
        }
    }
    if (!answered) {
        replay.failure = QStringLiteral("no answer to replay");
        return replay;
    }
    replay.estimate = all.estimate();
    return replay;
}
