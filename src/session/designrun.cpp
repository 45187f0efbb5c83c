/*
 * Prepares a design for a run and describes it in words. Loading combines the conditions from the
 * file with the blocks and practice trials from the options, then checks the size of the plan and
 * whether the chosen display can show each condition. The description takes a design already
 * loaded and adds up its trials and estimated time. Both take the total from the same counting
 * function, so the limit and the printed total agree.
 */
#include "designrun.h"

#include "plan.h"

#include <QLocale>

bool loadDesign(const Options &options, Design *design, QString *error)
{
    // Filled and checked apart from `*design`, which is assigned only at the end and so keeps its
    // old value on failure.
    Design read;
    if (!readDesignFile(options.designPath, &read.conditions, error))
        return false;
    read.blocks = options.blocks;
    read.practice = options.practice;
    // Counted from the design alone, so an oversized plan is refused before its trials are laid
    // out. Exactly kMaxDesignTrials still passes.
    const qint64 trials = plannedTrialCount(read);
    if (trials > kMaxDesignTrials) {
        *error = QStringLiteral("%1: the design runs %2 trials, more than %3")
                     .arg(options.designPath, QString::number(trials), QString::number(kMaxDesignTrials));
        return false;
    }
    // With --check these conditions are let through, so that a design can be described without
    // choosing the display it needs. The first offending condition in file order is the one
    // reported.
    if (!options.observer && !options.check && !options.simulate)
        for (const Condition &c : std::as_const(read.conditions)) {
            if (isForcedChoice(c.method)) {
                *error = QStringLiteral("%1: condition '%2' is %3, a forced choice that only the observer's display "
                                        "asks (add --observer, or --simulate)")
                             .arg(options.designPath, c.name, methodName(c.method));
                return false;
            }
            if (c.testOnRight) {
                *error = QStringLiteral("%1: condition '%2' puts the test figure on the right, which only the "
                                        "observer's display can show (add --observer)")
                             .arg(options.designPath, c.name);
                return false;
            }
        }
    *design = std::move(read);
    return true;
}

QString planDescription(const Design &design, const QString &path, int itiMs)
{
    QString text = QStringLiteral("%1: %2 condition(s), %3 block(s), %4 practice trial(s)\n")
                       .arg(path, QString::number(design.conditions.size()), QString::number(design.blocks),
                            QString::number(design.practice));
    qint64 perBlock = 0;
    // Remembers whether any condition needs the observer's display, for the note at the end of the
    // text.
    bool right = false;
    for (const Condition &c : design.conditions) {
        const qint64 trials = trialsPerBlock(c);
        perBlock += trials;
        right = right || c.testOnRight;
        // The part of the line that depends on the method: starting sizes, a list of levels or a
        // range.
        QString how;
        switch (c.method) {
        case Method::Adjustment:
            how = QStringLiteral("adjustment from %1 and %2")
                      .arg(QString::number(c.firstStart), QString::number(c.secondStart));
            break;
        case Method::Constant: {
            QStringList levels;
            for (std::int32_t side : c.levels)
                levels << QString::number(side);
            how = QStringLiteral("constant stimuli at %1").arg(levels.join(u' '));
            break;
        }
        case Method::Staircase:
            how = QStringLiteral("staircase, tracks from %1 and %2")
                      .arg(QString::number(c.firstStart), QString::number(c.secondStart));
            break;
        case Method::Quest:
            how = QStringLiteral("QUEST+ over %1 to %2").arg(QString::number(c.questMin), QString::number(c.questMax));
            break;
        }
        // The name goes in together with the other values in one arg() call, so a percent sign in
        // it is not taken for a marker.
        text += QStringLiteral("  %1: test %2, inducing %3, %4, %5 per block%6\n")
                    .arg(c.name, QString::number(c.testSide), QString::number(c.inducingSide), how,
                         QString::number(trials), c.testOnRight ? QStringLiteral(", test on the right") : QString());
    }
    const qint64 total = plannedTrialCount(design);
    // 100 trials with 500 ms between them give 600 + 50 = 650 s, printed as 10.8 min. Converting
    // the total to double first keeps the product with itiMs out of integer arithmetic.
    const double seconds = double(total) * kEstimatedTrialSeconds + double(total) * itiMs / 1000.0;
    text += QStringLiteral("trials: %1 per block, %2 in all\n").arg(QString::number(perBlock), QString::number(total));
    // The C locale keeps a point as the decimal mark whatever the user's settings.
    text += QStringLiteral("estimated length: %1 min at %2 s a trial and %3 ms between trials\n")
                .arg(QLocale::c().toString(seconds / 60.0, 'f', 1), QLocale::c().toString(kEstimatedTrialSeconds),
                     QString::number(itiMs));
    // Loading for --check does not refuse such a condition, so the reader is told here.
    if (right)
        text += QStringLiteral("a condition puts the test figure on the right: run it with --observer\n");
    return text;
}
