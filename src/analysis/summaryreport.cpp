/*
 * Turns the results of an analysis into one Markdown text: heading, sample, sentences in APA
 * style, then the tables. reportMarkdown() builds a Report around the input, and its section
 * methods run one after another, each appending to the shared text, so the order of the calls is
 * the order of the document. The sentences look up rows and columns by name in the full-precision
 * tables, while the tables at the end come from the rounded ones. A value that is missing comes
 * through as an empty optional, and the clause or sentence that needs it is dropped or replaced by
 * a remark.
 */
#include "summaryreport.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

// Prints p to three decimals without the leading zero, except at the two ends, where a bound is
// given instead: 0.0432 gives "p = .043", 0.0004 gives "p < .001".
QString apaP(double p)
{
    if (!(p >= 0.001))
        return QStringLiteral("p < .001");
    // Without this bound a p of 0.9996 would round to 1.000 and read as certainty.
    if (p > 0.999)
        return QStringLiteral("p > .999");
    return QStringLiteral("p = ") + apaProportion(p, 3);
}

QString apaProportion(double value, int decimals)
{
    QString text = fixedDecimals(value, decimals);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text.replace(u'-', QChar(0x2212));
}

QString apaDf(double df)
{
    // Whole degrees of freedom print as an integer, 27 as "27"; those scaled by a sphericity
    // correction are fractional and take three significant digits, 19.224 as "19.2". The C locale
    // keeps the decimal point whatever the user's language.
    if (df == std::round(df))
        return QString::number(qint64(df));
    return QLocale::c().toString(df, 'g', 3);
}

namespace {

const QChar kMinus(0x2212);

// A number with so many decimals, a minus sign for a negative one.
QString num(double value, int decimals)
{
    return fixedDecimals(value, decimals).replace(u'-', kMinus);
}

// For values whose scale is not known beforehand, such as slopes: 0.01234 gives "0.0123", where
// two decimals would leave 0.01. The replacement also reaches a hyphen in an exponent.
QString sig(double value, int digits = 3)
{
    return QLocale::c().toString(value, 'g', digits).replace(u'-', kMinus);
}

QString markdownCell(QString text)
{
    // A bare bar would end the cell early and shift the rest of the row; an empty cell becomes a
    // space so that the column still shows between its bars.
    text.replace(u'|', QStringLiteral("\\|"));
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// A cell of a table as a number; none where it is empty.
std::optional<double> number(const SummaryTable &table, qsizetype row, const QString &column)
{
    const QString text = table.cell(row, column);
    // A cell such as "<0.001" counts as 0. It then passes every test against .05, and apaP()
    // prints it as "p < .001" again. An empty cell gives no value, which callers must tell apart
    // from zero.
    if (text.isEmpty() || text.startsWith(u'<'))
        return text.startsWith(u'<') ? std::optional<double>(0) : std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Finds a table by its suffix; the first match wins, and null means there is none, so callers
// check before use. The pointer leads into the caller's list and holds only while that list is
// neither changed nor destroyed.
const SummaryTable *tableOf(const StatisticsTables &tables, const QString &suffix)
{
    for (const StatisticsTable &t : tables.tables)
        if (t.suffix == suffix)
            return &t.table;
    return nullptr;
}

// Names a condition within a sentence. One without a name is described by its sizes, as in "test
// 100 px, inducing 150 px"; the note on the right-hand position is added to named conditions only.
QString conditionLabel(const SummaryCondition &c)
{
    QString label =
        c.name.isEmpty() ? QStringLiteral("test %1 px, inducing %2 px").arg(c.testSide).arg(c.inducingSide) : c.name;
    if (c.testOnRight && !c.name.isEmpty())
        label += QStringLiteral(" (test on the right)");
    return label;
}

// Maps the effect column of the ANOVA table to words. The strings must match the cells exactly;
// whatever matches none of the three is called "the condition".
QString effectName(const QString &effect)
{
    if (effect == u"inducing_side")
        return QStringLiteral("the inducing side");
    if (effect == u"test_position")
        return QStringLiteral("the test position");
    if (effect == u"inducing_side:test_position")
        return QStringLiteral("the interaction of inducing side and test position");
    return QStringLiteral("the condition");
}

QString listText(const QStringList &items)
{
    // Handles the empty list and the single item, since last() needs an element. Longer lists join
    // as "a, b and c".
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

QString levelPercent(double level)
{
    // Six significant digits hide the binary error of the product: 100 * 0.57 comes out just under
    // 57 and still prints "57%", while 0.999 keeps its "99.9%".
    return QLocale::c().toString(100 * level, 'g', 6) + u'%';
}

// A size in px, with mm and degrees where the calibration gives them.
QString sizeText(double px, std::optional<double> pxPerMm, std::optional<double> distance)
{
    QString text = QStringLiteral("%1 px").arg(QLocale::c().toString(px, 'g', 6));
    // Degrees are computed from millimetres, so a distance without a pixel density adds nothing.
    // With 4 px/mm and 600 mm, 120 px reads "120 px = 30.00 mm = 2.86°".
    if (pxPerMm) {
        const double mm = px / *pxPerMm;
        text += QStringLiteral(" = %1 mm").arg(num(mm, 2));
        if (distance)
            text += QStringLiteral(" = %1°").arg(num(visualAngleDegrees(mm, *distance), 2));
    }
    return text;
}

} // namespace

QString markdownTable(const SummaryTable &table)
{
    QStringList columns;
    QList<qsizetype> shown;
    // Collects the positions of the columns to print, leaving out those meant for the CSV alone.
    // The rows below are read through these positions, so header and cells stay aligned. value()
    // returns false past the end of the flags, so a column without a flag is shown.
    for (qsizetype k = 0; k < table.columns.size(); ++k)
        if (!table.csvOnly.value(k)) {
            columns << table.columns[k];
            shown << k;
        }
    // The bar after the line break already opens the alignment row that the loop completes.
    QString text = u'|' + columns.join(u'|') + QStringLiteral("|\n|");
    // The colon sets the alignment: on the left for text columns, on the right for numbers, so
    // that their digits line up.
    for (qsizetype k : std::as_const(shown))
        text += table.textColumns.value(k) ? QStringLiteral(":--|") : QStringLiteral("--:|");
    text += u'\n';
    for (const QStringList &row : table.rows) {
        text += u'|';
        // value() gives an empty string where a row is shorter than the header, and markdownCell()
        // turns that into a blank cell, so each row has as many cells as the header.
        for (qsizetype k : std::as_const(shown))
            text += markdownCell(row.value(k)) + u'|';
        text += u'\n';
    }
    return text;
}

namespace {

// Collects the report. It keeps a reference to the input, which must outlive it, and each section
// method appends to the text, ending with a blank line where another section follows. A method
// with nothing to say may return without writing.
struct Report
{
    const ReportInput &in;
    QString text;

    // Called without an argument it writes a blank line, which Markdown needs to end a paragraph
    // and to set a table or heading apart from the text before it.
    void line(const QString &t = QString()) { text += t + u'\n'; }

    void header()
    {
        QSet<QString> participants;
        for (const AcrossLine &l : in.across)
            for (const ParticipantPse &p : l.participants)
                participants.insert(p.participant);
        line(QStringLiteral("# Results"));
        line();
        QStringList names;
        for (const QString &f : in.files)
            names << u'`' + f.section(u'/', -1) + u'`';
        // All values go into one arg() call, which fills the places in a single pass; with chained
        // calls a file name containing "%1" would itself be taken for a place. From 13 files on,
        // twelve names and an ellipsis are printed, with the full count still in front.
        QString made = QStringLiteral("Made by zelqor-summary %1 from %2 results %3 (%4)")
                           .arg(QStringLiteral(ZELQOR_VERSION), QString::number(in.files.size()),
                                in.files.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                                names.size() > 12 ? names.mid(0, 12).join(QStringLiteral(", ")) + QStringLiteral(", …")
                                                  : names.join(QStringLiteral(", ")));
        if (!in.filters.isEmpty())
            made += QStringLiteral(" with `%1`").arg(in.filters.join(u' '));
        line(made + QStringLiteral(". Every number below is the tool's; the tables are the CSV files' at the "
                                   "precision printed."));
        line();
    }

    // The participants, sessions, displays, exclusions, calibration and conditions.
    void design()
    {
        line(QStringLiteral("## Design and sample"));
        line();
        QStringList participants, sessions, displays;
        for (const SummaryLine &l : in.allLines) {
            if (!participants.contains(l.participant))
                participants << l.participant;
            for (const QString &s : l.sessions)
                addSorted(sessions, s);
            for (const QString &d : l.displays)
                addSorted(displays, d);
        }
        // A participant with forced-choice fits alone has no line in allLines and would be missing
        // from the sample without this loop.
        for (const FitLine &f : in.fits)
            if (!participants.contains(f.participant))
                participants << f.participant;
        // Sorts as text, so "P10" comes before "P2"; padded IDs such as "P02" come out in
        // numerical order.
        std::sort(participants.begin(), participants.end());
        QStringList sessionNames;
        for (const QString &s : std::as_const(sessions))
            sessionNames << (s.isEmpty() ? QStringLiteral("without a session number") : s);
        QString sample =
            QStringLiteral("%1 %2 (%3) %4, in %5 %6")
                .arg(QString::number(participants.size()),
                     participants.size() == 1 ? QStringLiteral("participant") : QStringLiteral("participants"),
                     participants.join(QStringLiteral(", ")),
                     participants.size() == 1 ? QStringLiteral("is counted") : QStringLiteral("are counted"),
                     sessions.size() == 1 ? QStringLiteral("session") : QStringLiteral("sessions"),
                     listText(sessionNames));
        QStringList displayNames;
        // Two values are known by name, and any other, an empty one included, is reported as the
        // experimenter's window. A new kind of display needs a branch here.
        for (const QString &d : std::as_const(displays))
            displayNames << (d == u"observer"    ? QStringLiteral("the observer's full-screen display")
                             : d == u"simulated" ? QStringLiteral("a simulated observer")
                                                 : QStringLiteral("the experimenter's window"));
        if (!displayNames.isEmpty())
            sample += QStringLiteral(", on ") + listText(displayNames);
        line(sample + u'.');
        line();
        if (in.excluded.isEmpty()) {
            line(QStringLiteral("No participant was excluded."));
        } else {
            QStringList why;
            for (const QString &id : in.excluded) {
                // The conditions in which the screen flagged this participant go beside the ID, so
                // a reader sees whether the exclusion had that ground. The flags exclude nobody by
                // themselves.
                QStringList flagged;
                for (const ScreenRow &s : in.screen)
                    if (s.participant == id && s.flagged)
                        flagged << conditionLabel(s.condition);
                why << (flagged.isEmpty()
                            ? QStringLiteral("%1 (no PSE flagged by the screen below)").arg(id)
                            : QStringLiteral("%1 (PSE more than %2 MADs from the condition's median in %3)")
                                  .arg(id, QString::number(kOutlyingMads), listText(flagged)));
            }
            line(QStringLiteral("Excluded by the experimenter (`--exclude`), and left out of every analysis: %1.")
                     .arg(listText(why)));
        }
        line();
        if (!in.leftOut.isEmpty()) {
            // "left out 9 trials: 1 closed, 0 untouched, 8 practice, 0 no integer size": the reasons
            // that left some out.
            QStringList reasons;
            // Skips past the colon and the space after it, then splits the rest, so the text must
            // have that shape. From the example above, "1 closed" and "8 practice" remain and the
            // two that start with "0 " are dropped.
            for (const QString &reason : in.leftOut.mid(in.leftOut.indexOf(u':') + 2).split(QStringLiteral(", ")))
                if (!reason.startsWith(QLatin1String("0 ")))
                    reasons << reason;
            line(QStringLiteral("Trials not counted: %1 (closed: the window was closed during the trial; untouched: "
                                "the comparison was never changed; practice: marked as practice in the design).")
                     .arg(reasons.join(QStringLiteral(", "))));
            if (!in.fits.isEmpty())
                line(QStringLiteral("Forced-choice trials are not counted among the adjusted sizes: their PSE is "
                                    "the fitted µ of each participant's psychometric function."));
            line();
        }

        // One calibration for every line, or none.
        std::set<std::pair<double, double>> calibrations;
        bool uncalibrated = false;
        for (const SummaryLine &l : in.allLines) {
            // A missing distance is stored as 0, so the same density with and without a distance
            // counts as two calibrations. The values are compared exactly, without a tolerance.
            if (l.pxPerMm)
                calibrations.insert({*l.pxPerMm, l.viewingDistanceMm.value_or(0)});
            else
                uncalibrated = true;
        }
        std::optional<double> pxPerMm, distance;
        // Sizes are converted only if one calibration holds for every line; a single uncalibrated
        // line is enough to stay with pixels, as one mm value could not be true for all. The two
        // optionals set here are what sizeText() uses in the table below.
        if (calibrations.size() == 1 && !uncalibrated) {
            pxPerMm = calibrations.begin()->first;
            // Turns the 0 that stood for a missing distance back into no value, which leaves out
            // the degrees.
            if (calibrations.begin()->second > 0)
                distance = calibrations.begin()->second;
            line(QStringLiteral("The screen was calibrated at %1 px/mm%2; sizes are given in px, mm and degrees of "
                                "visual angle, 2·atan(s / 2D).")
                     .arg(QLocale::c().toString(*pxPerMm, 'g', 6),
                          distance ? QStringLiteral(", viewed from %1 mm").arg(QLocale::c().toString(*distance, 'g', 6))
                                   : QStringLiteral(" (no viewing distance: no degrees)")));
        } else if (calibrations.empty()) {
            line(QStringLiteral("The files hold no calibration: sizes are in screen pixels only."));
        } else {
            line(QStringLiteral("The participants' calibrations differ (or some have none): sizes are in screen "
                                "pixels only."));
        }
        line();

        // Each condition: its sizes, participants and trials.
        line(QStringLiteral("|condition|method|test position|test side|inducing side|participants|trials|trials per "
                            "participant|"));
        line(QStringLiteral("|:--|:--|:--|--:|--:|--:|--:|--:|"));
        for (const AcrossLine &a : in.across) {
            qint64 total = 0, low = 0, high = 0;
            int n = 0;
            // Adds one participant's trials to the sum and widens the range. The first call sets
            // both ends, so the initial 0 cannot pass for a minimum: 16, 20 and 18 give a total of
            // 54 and "16–20", equal counts a single number.
            auto take = [&](qint64 trials) {
                total += trials;
                low = n == 0 ? trials : std::min(low, trials);
                high = n == 0 ? trials : std::max(high, trials);
                ++n;
            };
            // Lines of an excluded participant are passed over, so their trials enter neither the
            // total nor the range.
            for (const SummaryLine &l : in.allLines)
                if (l.condition == a.condition && !in.excluded.contains(l.participant))
                    take(l.n);
            // Forced-choice conditions get their trials from the fits, one entry per fit.
            for (const FitLine &f : in.fits)
                if (f.condition == a.condition)
                    take(f.n);
            line(QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8|")
                     .arg(markdownCell(a.condition.name), methodName(a.condition.method),
                          a.condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left"),
                          sizeText(a.condition.testSide, pxPerMm, distance),
                          sizeText(a.condition.inducingSide, pxPerMm, distance), QString::number(a.n),
                          QString::number(total),
                          low == high ? QString::number(low) : QStringLiteral("%1–%2").arg(low).arg(high)));
        }
        line();
        line(QStringLiteral("Each participant's PSE in a condition is the mean of their starting sizes' means (which "
                            "cancels the direction of approach)%1; participants lists those with such a PSE, trials "
                            "the counted trials.")
                 .arg(in.fits.isEmpty() ? QString()
                                        : QStringLiteral(", or in a forced-choice condition the fitted µ of their "
                                                         "psychometric function")));
        line();
    }

    void across()
    {
        line(QStringLiteral("## Results"));
        line();
        const QString level = levelPercent(in.level);
        // May be null, in which case the sentences simply go without d_z.
        const SummaryTable *dz = tableOf(in.statisticsFull, QStringLiteral("ce-dz"));
        QStringList sentences;
        for (const AcrossLine &a : in.across) {
            // A single participant's PSE has no interval across participants.
            const QString interval =
                a.pseCiLow && a.pseCiHigh
                    ? QStringLiteral("%1 CI [%2, %3]").arg(level, num(*a.pseCiLow, 2), num(*a.pseCiHigh, 2))
                    : QStringLiteral("no interval (n = %1)").arg(a.n);
            QString s = QStringLiteral("In %1 the mean PSE was %2 px, %3, a constant error of %4 px")
                            .arg(conditionLabel(a.condition), num(a.pse, 2), interval, num(a.constantError, 2));
            // The clauses from here on are optional: each is added only when its values exist, and
            // the t-test needs t, df and p together.
            if (a.magnitudePercent)
                s += QStringLiteral(" (%1% of the test side)").arg(num(*a.magnitudePercent, 1));
            if (a.t && a.df && a.p)
                s += QStringLiteral(", t(%1) = %2, %3").arg(QString::number(*a.df), num(*a.t, 2), apaP(*a.p));
            // A row must agree in name, both sides and position. Cells are compared as text, so
            // the sides in the table must be written just as QString::number() writes them; a row
            // in another format is not found and its d_z is left out.
            if (dz)
                for (qsizetype r = 0; r < dz->rows.size(); ++r)
                    if (dz->cell(r, QStringLiteral("condition")) == a.condition.name &&
                        dz->cell(r, QStringLiteral("inducing_side")) == QString::number(a.condition.inducingSide) &&
                        dz->cell(r, QStringLiteral("test_side")) == QString::number(a.condition.testSide) &&
                        dz->cell(r, QStringLiteral("test_position")) ==
                            (a.condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left")))
                        if (const auto d = number(*dz, r, QStringLiteral("dz")))
                            s += QStringLiteral(", d_z = %1").arg(num(*d, 2));
            sentences << s + u'.';
        }
        line(QStringLiteral("The constant error is the PSE minus the test side: positive when the test square looked "
                            "larger than it is. ") +
             sentences.join(u' '));
        line();
    }

    void anova()
    {
        const SummaryTable *t = tableOf(in.statisticsFull, QStringLiteral("anova"));
        // Without rows the section leaves no trace, not even a blank line.
        if (!t || t->rows.isEmpty())
            return;
        QStringList sentences;
        for (qsizetype r = 0; r < t->rows.size(); ++r) {
            const QString effect = effectName(t->cell(r, QStringLiteral("effect")));
            const auto f = number(*t, r, QStringLiteral("F"));
            const auto p = number(*t, r, QStringLiteral("p"));
            const auto dfNum = number(*t, r, QStringLiteral("df_num"));
            const auto dfDen = number(*t, r, QStringLiteral("df_den"));
            const auto ges = number(*t, r, QStringLiteral("ges"));
            const auto eps = number(*t, r, QStringLiteral("epsilon_gg"));
            const auto pGg = number(*t, r, QStringLiteral("p_gg"));
            const auto w = number(*t, r, QStringLiteral("mauchly_w"));
            const auto pW = number(*t, r, QStringLiteral("mauchly_p"));
            // An effect lacking F, p or either df gets a remark in place of a result, and the
            // optionals read below are then known to hold values.
            if (!f || !p || !dfNum || !dfDen) {
                sentences << QStringLiteral("The ANOVA could not test %1: every participant shows the same pattern.")
                                 .arg(effect);
                continue;
            }
            // The correction applies when Mauchly's test rejects sphericity at .05 and both
            // epsilon and the corrected p are there. With one numerator df there are just two
            // levels, and sphericity cannot be violated.
            const bool corrected = pW && *pW < 0.05 && eps && pGg && *dfNum > 1;
            const double shownP = corrected ? *pGg : *p;
            // The correction scales both degrees of freedom by epsilon and leaves F as it is: df
            // of 3 and 27 with ε = .712 print as F(2.14, 19.2). The wording follows the same p
            // that is printed, so the two agree.
            QString s = QStringLiteral("%1 %2, F(%3, %4) = %5, %6")
                            .arg(shownP < 0.05 ? QStringLiteral("showed an effect of")
                                               : QStringLiteral("showed no significant effect of"),
                                 effect, apaDf(corrected ? *dfNum * *eps : *dfNum),
                                 apaDf(corrected ? *dfDen * *eps : *dfDen), num(*f, 2), apaP(shownP));
            if (ges)
                s += QStringLiteral(", η²G = %1").arg(apaProportion(*ges));
            // States which case applied: corrected, tested without need of correction, or not
            // testable. An effect with one numerator df and no Mauchly values gets no remark.
            if (corrected)
                s += QStringLiteral(" (Greenhouse–Geisser corrected, ε = %1; Mauchly's W = %2, %3)")
                         .arg(apaProportion(*eps), apaProportion(*w), apaP(*pW));
            else if (pW && w)
                s += QStringLiteral(" (Mauchly's test: W = %1, %2; no correction)").arg(apaProportion(*w), apaP(*pW));
            else if (*dfNum > 1)
                s += QStringLiteral(" (too few participants for Mauchly's test or a sphericity correction)");
            sentences << s;
        }
        line(QStringLiteral("A repeated-measures ANOVA of the PSE ") + listText(sentences) + u'.');
        line();
    }

    void contrasts()
    {
        if (const SummaryTable *t = tableOf(in.statisticsFull, QStringLiteral("trend")); t && !t->rows.isEmpty()) {
            QStringList parts;
            for (qsizetype r = 0; r < t->rows.size(); ++r) {
                const auto estimate = number(*t, r, QStringLiteral("estimate"));
                const auto tv = number(*t, r, QStringLiteral("t"));
                const auto df = number(*t, r, QStringLiteral("df"));
                const auto p = number(*t, r, QStringLiteral("p"));
                // A component with a missing value is skipped; if none is left, the whole sentence
                // is dropped below.
                if (!estimate || !tv || !df || !p)
                    continue;
                parts << QStringLiteral("a %1 component of %2 px, t(%3) = %4, %5")
                             .arg(t->cell(r, QStringLiteral("contrast")), num(*estimate, 2), apaDf(*df), num(*tv, 2),
                                  apaP(*p));
            }
            if (!parts.isEmpty())
                line(QStringLiteral("Over the inducing sides (polynomial contrasts, the sides taken as equally spaced) "
                                    "the constant error had ") +
                     listText(parts) + u'.');
        }
        if (const SummaryTable *t = tableOf(in.statisticsFull, QStringLiteral("slope-test")); t && !t->rows.isEmpty()) {
            // The table is read for its first row alone, which holds the test of the mean slope,
            // and the sentence appears only if all six values are there.
            const auto mean = number(*t, 0, QStringLiteral("mean_slope"));
            const auto low = number(*t, 0, QStringLiteral("ci_low"));
            const auto high = number(*t, 0, QStringLiteral("ci_high"));
            const auto tv = number(*t, 0, QStringLiteral("t"));
            const auto df = number(*t, 0, QStringLiteral("df"));
            const auto p = number(*t, 0, QStringLiteral("p"));
            if (mean && low && high && tv && df && p)
                line(QStringLiteral("Each participant's constant error changed by a mean of %1 px per px of inducing "
                                    "side, %2 CI [%3, %4], t(%5) = %6, %7.")
                         .arg(sig(*mean), levelPercent(in.level), sig(*low), sig(*high), apaDf(*df), num(*tv, 2),
                              apaP(*p)));
        }
        if (const SummaryTable *t = tableOf(in.statisticsFull, QStringLiteral("pairs")); t && !t->rows.isEmpty()) {
            // Counting the tested pairs separately keeps "none could be compared" apart from "none
            // differed"; both would show 0 significant pairs.
            int significant = 0, tested = 0;
            for (qsizetype r = 0; r < t->rows.size(); ++r)
                if (const auto p = number(*t, r, QStringLiteral("p_holm"))) {
                    ++tested;
                    significant += *p < 0.05;
                }
            if (tested == 0)
                line(QStringLiteral("The %1 pairs of conditions could not be compared: too few participants have a "
                                    "PSE in both.")
                         .arg(t->rows.size()));
            else
                line(QStringLiteral(
                         "Of the %1 paired comparisons of the conditions, %2 differed at p < .05 after Holm's "
                         "correction (the pairs table below gives each with Cohen's d_z).")
                         .arg(t->rows.size())
                         .arg(significant));
        }
        line();
    }

    void approach()
    {
        const SummaryTable *t = tableOf(in.statisticsFull, QStringLiteral("approach"));
        if (!t || t->rows.isEmpty())
            return;
        std::optional<double> low, high;
        int significant = 0, tested = 0;
        for (qsizetype r = 0; r < t->rows.size(); ++r) {
            // Difference and p are read independently, since a condition may have a difference but
            // too few participants for a test. The range then covers it while the count of tests
            // does not.
            if (const auto d = number(*t, r, QStringLiteral("difference"))) {
                low = low ? std::min(*low, *d) : *d;
                high = high ? std::max(*high, *d) : *d;
            }
            if (const auto p = number(*t, r, QStringLiteral("p"))) {
                ++tested;
                significant += *p < 0.05;
            }
        }
        if (!low)
            return;
        // Negative differences read as "below", so that no sentence says "-0.50 px above".
        const QString where = *high <= 0  ? QStringLiteral("below")
                              : *low >= 0 ? QStringLiteral("above")
                                          : QStringLiteral("above (negative: below)");
        // When all differences are negative the signs are dropped and the ends swap, smaller size
        // first: -1.20 and -0.50 give "0.50 to 1.20" with "below". A range across zero keeps its
        // signs, as in "−0.30 to 0.80". Equal ends print once.
        const QString size = *low == *high ? num(std::abs(*low), 2)
                                           : (*high <= 0 ? QStringLiteral("%1 to %2").arg(num(-*high, 2), num(-*low, 2))
                                                         : QStringLiteral("%1 to %2").arg(num(*low, 2), num(*high, 2)));
        const QString test =
            tested == 0
                ? QStringLiteral("too few participants for a test")
                : QStringLiteral("%1 of %2 conditions p < .05 by a one-sample t-test").arg(significant).arg(tested);
        line(QStringLiteral("Settings approached from the largest starting size ended %1 px %2 those from the "
                            "smallest, per condition (%3); the balanced PSE, the mean of both directions, cancels "
                            "this bias.")
                 .arg(size, where, test));
        line();
    }

    void quality()
    {
        std::vector<double> ms;
        qint64 counted = 0;
        double reversals = 0;
        qint64 adjustment = 0;
        for (const QualityRow &q : in.quality) {
            // Excluded participants count neither for the trial times nor for the reversals.
            if (q.excluded)
                continue;
            if (q.medianTrialMs)
                ms.push_back(*q.medianTrialMs);
            counted += q.counted;
            // Turns the share back into a number of trials, so that rows weigh by their size: 0.5
            // of 40 and 0.25 of 20 make 25 of 60, or 42%. Rows without a share stay out of the
            // denominator too.
            if (q.reversalShare) {
                reversals += *q.reversalShare * double(q.counted);
                adjustment += q.counted;
            }
        }
        QStringList flagged;
        for (const ScreenRow &s : in.screen)
            if (s.flagged)
                flagged << QStringLiteral("%1 in %2").arg(s.participant, conditionLabel(s.condition));
        QString s = QStringLiteral("Data quality: ");
        // minmax_element() returns the end iterator for an empty range, which must not be
        // dereferenced.
        if (!ms.empty()) {
            const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
            s += QStringLiteral("the median trial of a participant's session took %1 to %2 s")
                     .arg(num(*lo / 1000, 1), num(*hi / 1000, 1));
            // Guards the division: with no adjustment trials there is no percentage to give.
            if (adjustment > 0)
                s += QStringLiteral("; %1% of the counted adjustment trials had at least one reversal (a change of "
                                    "direction while adjusting)")
                         .arg(num(100 * reversals / double(adjustment), 0));
            s += QStringLiteral(". ");
        }
        s += flagged.isEmpty()
                 ? QStringLiteral("No PSE lay more than %1 median absolute deviations from its condition's median.")
                       .arg(kOutlyingMads)
                 : QStringLiteral("PSEs more than %1 median absolute deviations from their condition's median: %2.")
                       .arg(QString::number(kOutlyingMads), listText(flagged));
        line(s);
        line();
    }

    void tables()
    {
        // The name goes into the link unchanged, so a viewer looks for the image relative to the
        // report; an empty name means no figure.
        if (!in.figure.isEmpty()) {
            line(
                QStringLiteral("![Mean PSE against the inducing side, with %1 confidence intervals, each participant's "
                               "PSE and the test side](%2)")
                    .arg(levelPercent(in.level), in.figure));
            line();
        }
        line(QStringLiteral("## Tables"));
        line();
        line(QStringLiteral("### The PSE across participants"));
        line();
        // markdownTable() ends with its own line break, so the text is appended directly and the
        // following line() makes the blank line.
        text += markdownTable(acrossTable(in.across));
        line();
        // These are the rounded tables, unlike the full ones the sentences read. A table without
        // rows keeps its heading and says "(none)", so a reader can tell that the analysis gave
        // nothing.
        for (const StatisticsTable &t : in.statistics.tables) {
            line(QStringLiteral("### ") + t.title);
            line();
            text += t.table.rows.isEmpty() ? QStringLiteral("(none)\n") : markdownTable(t.table);
            line();
        }
        if (!in.fits.isEmpty()) {
            line(QStringLiteral("### Forced-choice fits"));
            line();
            text += markdownTable(fitTable(in.fits));
            line();
        }
        line(QStringLiteral("### Data quality per participant and session"));
        line();
        text += markdownTable(qualityTable(in.quality));
        line();
        line(QStringLiteral("### Each PSE against its condition's median"));
        line();
        text += in.screen.isEmpty() ? QStringLiteral("(none)\n") : markdownTable(screenTable(in.screen));
        line();
        line(QStringLiteral("Data quality: counted and left-out trials by reason; the median trial time; "
                            "reversal_share, the share of counted adjustment trials in which the setting changed "
                            "direction at least once; within_sd, the SD of the settings within each condition and "
                            "starting size, pooled; the screen's MAD is R's mad() (1.4826 times the median absolute "
                            "deviation), and a PSE more than %1 of them from its condition's median is flagged "
                            "(nothing is left out for it).")
                 .arg(kOutlyingMads));
    }
};

} // namespace

// The calls set the order of the document. The input is only borrowed for the length of this call,
// and the finished text is returned by value.
QString reportMarkdown(const ReportInput &input)
{
    Report report{input, {}};
    report.header();
    report.design();
    report.across();
    report.anova();
    report.contrasts();
    report.approach();
    report.quality();
    report.tables();
    return report.text;
}
