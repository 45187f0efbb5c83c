/*
 * Runs a session for an observer as one widget whose current screen decides both what is painted
 * and what a key does. Space starts a trial through the loop, which calls back to have it shown;
 * after a trial the loop asks for the interval, the break or the end. Interval and break share a
 * blank screen and one timer, with a flag telling afterBlank which comes next. Painting also keeps
 * time: the first frame with the figures and the first without them are stamped, and the answer's
 * times are worked out from those stamps.
 */
#include "observerdisplay.h"

#include "common/programfont.h"
#include "common/texts.h"
#include "stimulus/comparison.h"
#include "stimulus/figures.h"
#include "stimuluspanel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

const QSize kFigure(400, 400);

void printLine(const QString &line)
{
    const QByteArray bytes = (QStringLiteral("zelqor: ") + line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// The separation is read back from the loop's setup because the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so m_loop has to stay declared
// before m_separationPx.
ObserverDisplay::ObserverDisplay(SessionSetup setup, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_loop(std::move(setup)),
      m_separationPx(m_loop.setup().separationPx.value_or(kDefaultSeparationPx))
{
    setObjectName(QStringLiteral("ObserverDisplay"));
    setWindowTitle(texts::windowTitle());
    setCursor(Qt::BlankCursor);
    // Qt no longer erases the background, so paintScreen has to fill every exposed pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (const std::optional<KeyRepeat> &keyRepeat = m_loop.setup().keyRepeat)
        m_heldKey = new HeldKeyTimer(
            *keyRepeat, &m_loop.clock(),
            [this](int direction) {
                if (m_screen != Screen::Trial)
                    return false;
                step(direction);
                return true;
            },
            this);
    m_exposureTimer = new QTimer(this);
    m_exposureTimer->setSingleShot(true);
    m_exposureTimer->setTimerType(Qt::PreciseTimer);
    connect(m_exposureTimer, &QTimer::timeout, this, [this] {
        // Only marks the figures as gone and asks for a repaint; the time of clearing is taken in
        // paintEvent, when the frame without them is painted.
        m_figuresCleared = true;
        update();
    });
    m_blankTimer = new QTimer(this);
    m_blankTimer->setSingleShot(true);
    connect(m_blankTimer, &QTimer::timeout, this, &ObserverDisplay::afterBlank);
    m_loop.begin();
}

ObserverDisplay::~ObserverDisplay() = default;

std::optional<ObserverLayout> ObserverDisplay::layout() const
{
    const qreal ratio = devicePixelRatioF();
    // The layout works in device pixels: a width of 1280 at a ratio of 1.5 counts as 1920.
    const QSize device(int(std::round(width() * ratio)), int(std::round(height() * ratio)));
    return observerLayout(device, m_separationPx, m_testOnRight);
}

void ObserverDisplay::showScreen(Screen screen)
{
    m_screen = screen;
    update();
}

void ObserverDisplay::startTrial()
{
    // A key still held from the trial before must not step the new trial's size.
    stopHeldKey();
    m_loop.startTrial(*this);
}

bool ObserverDisplay::showTrial(const TrialStart &trial, ShownTrial *shown, QString *)
{
    Condition sizes;
    sizes.testSide = kDefaultTestSide;
    sizes.inducingSide = kDefaultInducingSide;
    sizes.firstStart = kDefaultFirstStart;
    sizes.secondStart = kDefaultSecondStart;
    if (trial.condition)
        sizes = *trial.condition;
    m_testOnRight = sizes.testOnRight;
    m_value = trial.startField == 1 ? sizes.firstStart : sizes.secondStart;
    m_testSides = {sizes.testSide, sizes.inducingSide};
    m_forcedChoice = trial.comparisonSide.has_value();
    // The planned comparison size replaces the start size: with a first start of 80 and a
    // comparison side of 95, the square is shown at 95 and 95 is reported as the start size.
    if (m_forcedChoice)
        m_value = *trial.comparisonSide;
    // Empty stamps make paintEvent time this trial's own frames; it fills each of them once only.
    m_shownAtMs.reset();
    m_clearedAtMs.reset();
    m_figuresCleared = false;
    m_comparisonBlack = comparisonBlack(kFigure, m_value, PanelFrame::Frameless);
    shown->startSize = m_value;
    shown->testSide = sizes.testSide;
    shown->inducingSide = sizes.inducingSide;
    shown->scaleFactor = devicePixelRatioF();
    showScreen(Screen::Trial);
    return true;
}

void ObserverDisplay::endTrial(EndedBy how)
{
    stopHeldKey();
    m_loop.endTrial(*this, how, m_value);
}

void ObserverDisplay::showTrialEnded(const EndedTrial &ended)
{
    const TrialRecord &r = ended.record;
    const std::optional<int> planned = m_loop.plannedTrials();
    // Gives for example "trial 3 of 40: start 80, adjusted 96, 5200 ms", without "of 40" when no
    // number of trials is planned. A record without an adjusted size prints 0.
    printLine(QStringLiteral("trial %1%2: start %3, adjusted %4, %5 ms%6")
                  .arg(QString::number(r.trial), planned ? QStringLiteral(" of %1").arg(*planned) : QString(),
                       QString::number(r.startSize), QString::number(r.adjustedSize.value_or(0)),
                       QString::number(r.trialMs),
                       ended.how == EndedBy::Close ? QStringLiteral(" (closed)") : QString()));
    if (ended.write == EndedTrial::Write::Failed)
        printLine(QStringLiteral("cannot write to %1 (%2); the row is kept and goes first at the next write")
                      .arg(m_loop.resultsPath(), ended.reason));
    if (ended.recovery)
        printLine(QStringLiteral("%1 was lost; every row of this run is now in %2")
                      .arg(ended.recovery->lostPath, ended.recovery->newPath));
}

void ObserverDisplay::showInterval()
{
    // A blank screen first, so that the next start is not seen as the last size jumping.
    showScreen(Screen::Blank);
    m_blankTimer->start(m_loop.setup().itiMs);
}

void ObserverDisplay::showBreak(int block, int)
{
    // The blank interval first, as between any two trials, so that a key pressed twice at the
    // block's end does not reach the break; then the break, deaf to keys for its first moments.
    m_breakAfterBlock = block;
    m_breakDue = true;
    showScreen(Screen::Blank);
    m_blankTimer->start(m_loop.setup().itiMs);
}

void ObserverDisplay::afterBlank()
{
    // The blank timer serves the plain interval and the one before a break; the flag set by
    // showBreak tells them apart.
    if (!m_breakDue) {
        startTrial();
        return;
    }
    m_breakDue = false;
    // The minimum break counts from here, so the blank interval before it is not part of it.
    m_breakShownMs = m_loop.clock().monotonicMs();
    showScreen(Screen::Break);
}

void ObserverDisplay::showEnd(int)
{
    showScreen(Screen::End);
}

void ObserverDisplay::reportFailure(const QString &text)
{
    printLine(text);
}

bool ObserverDisplay::recordLostDisplay()
{
    stopHeldKey();
    return m_loop.endTrial(*this, EndedBy::Close, m_value);
}

void ObserverDisplay::step(int direction)
{
    // The sum is made in 64 bits and clamped, so a step up from the largest 32-bit value comes
    // back to that value and is then dropped, with no repaint and no step noted.
    const std::int64_t next =
        std::clamp<std::int64_t>(std::int64_t{m_value} + direction, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    if (next == m_value)
        return;
    // A step repaints only the strips where the two squares differ.
    if (m_screen == Screen::Trial)
        if (const std::optional<ObserverLayout> at = layout())
            for (const QRect &changed : comparisonChanges(kFigure, m_value, std::int32_t(next), PanelFrame::Frameless))
                update(deviceToLogical(changed.translated(at->comparison), devicePixelRatioF()));
    // The value may change only after the strips are worked out, since they are the difference
    // between the old size and the new one.
    m_value = std::int32_t(next);
    m_comparisonBlack = comparisonBlack(kFigure, m_value, PanelFrame::Frameless);
    m_loop.noteChange();
    m_loop.noteStep(direction);
}

void ObserverDisplay::stopHeldKey()
{
    if (m_heldKey)
        m_heldKey->stop();
}

void ObserverDisplay::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const int key = event->key();
    switch (m_screen) {
    case Screen::Instruction:
        if (key == Qt::Key_Space && !event->isAutoRepeat())
            startTrial();
        return;
    case Screen::Blank:
        return; // not counted: no trial is shown
    case Screen::Break:
        // With a minimum of 3000 ms and a break shown at 10000, a key at 12500 is ignored and one
        // at 13000 is heard.
        if (m_loop.clock().monotonicMs() - m_breakShownMs < m_loop.setup().minBreakMs)
            return; // a key still meant for the trial, or pressed at once: the break goes on
        if (key == Qt::Key_Space && !event->isAutoRepeat()) {
            // The flag for the break is already cleared, so this blank interval leads to the next
            // trial.
            showInterval();
        }
        return;
    case Screen::End:
        if (!event->isAutoRepeat())
            close();
        return;
    case Screen::Question:
        if (event->isAutoRepeat())
            return;
        if (key == Qt::Key_Escape) {
            endTrial(EndedBy::Close);
            close();
        } else {
            // Size and time stamps stay as they were, so in a forced-choice trial the time spent
            // on the question counts towards the response time.
            showScreen(Screen::Trial); // back to the trial as it was
        }
        return;
    case Screen::Trial:
        break;
    }

    // Handled ahead of the adjusting keys and always left by a return, so Up, Down, Return and
    // Space cannot change or end a forced-choice trial.
    if (m_forcedChoice) {
        // Which square looks larger: ← or →; nothing else answers.
        if (event->isAutoRepeat())
            return;
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            ForcedAnswer answer;
            answer.right = key == Qt::Key_Right;
            const qint64 now = m_loop.clock().monotonicMs();
            // Shown at 1000, cleared at 1205 and answered at 1900 gives a response time of 900 and
            // an exposure of 205. Answered at 1150, with the figures still up, both are 150.
            // Before the first frame is painted the response time is 0.
            answer.responseMs = m_shownAtMs ? now - *m_shownAtMs : 0;
            if (m_loop.setup().exposureMs)
                answer.exposureMs = m_shownAtMs && m_clearedAtMs ? *m_clearedAtMs - *m_shownAtMs
                                                                 : answer.responseMs; // answered while still shown
            // Left running, the timer could clear the figures of the next trial.
            m_exposureTimer->stop();
            m_loop.answer(*this, answer);
        } else if (key == Qt::Key_Escape) {
            showScreen(Screen::Question);
        }
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int direction = key == Qt::Key_Up ? +1 : -1;
        // Without a timer of our own, the desktop's repeated presses are let through, and each
        // makes one step.
        if (!m_heldKey) {
            step(direction); // the desktop's repeat, as in the adjustment field
            return;
        }
        if (event->isAutoRepeat())
            return; // our own timer repeats
        m_heldKey->press(direction, event);
        return;
    }
    if (event->isAutoRepeat())
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        endTrial(EndedBy::Next); // the loop shows the interval, the break or the end
    } else if (key == Qt::Key_Escape) {
        stopHeldKey();
        showScreen(Screen::Question);
    }
}

void ObserverDisplay::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    const int key = event->key();
    if (m_heldKey && (key == Qt::Key_Up || key == Qt::Key_Down) && !event->isAutoRepeat())
        m_heldKey->release(key == Qt::Key_Up ? +1 : -1, event);
}

void ObserverDisplay::focusOutEvent(QFocusEvent *event)
{
    stopHeldKey(); // the release would go elsewhere
    QWidget::focusOutEvent(event);
}

void ObserverDisplay::closeEvent(QCloseEvent *event)
{
    // Stopped first, so that a pending interval cannot start another trial once the window is
    // closing.
    m_blankTimer->stop();
    // Reached on every close, also from the end screen or after the question has already ended the
    // trial, so the loop has to accept this call with no trial in progress.
    endTrial(EndedBy::Close);
    QWidget::closeEvent(event);
}

void ObserverDisplay::drawText(QPainter &painter, const QString &text, const QString &footer)
{
    painter.setPen(Qt::black);
    painter.setFont(programFont(24));
    const QRect area = rect().adjusted(width() / 10, height() / 10, -width() / 10, -height() / 10);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    if (footer.isEmpty()) {
        painter.drawText(area, flags, text);
        return;
    }
    // The footer takes the lowest quarter of the area, and the text is centred in what remains: in
    // a window 1000 high the area is 800, with about 600 for the text and 200 for the footer.
    const QRect footerArea(area.left(), area.bottom() - area.height() / 4, area.width(), area.height() / 4);
    painter.drawText(area.adjusted(0, 0, 0, -area.height() / 4), flags, text);
    painter.drawText(footerArea, flags, footer);
}

void ObserverDisplay::paintEvent(QPaintEvent *event)
{
    paintScreen(event);
    if (m_screen != Screen::Trial)
        return;
    // The frames that showed a forced-choice trial's figures and that cleared them, by the
    // program's clock, once each.
    const qint64 now = m_loop.clock().monotonicMs();
    if (m_figuresCleared) {
        if (!m_clearedAtMs)
            m_clearedAtMs = now;
    } else if (!m_shownAtMs) {
        m_shownAtMs = now;
        // The exposure runs from the first painted frame, not from the request to show the trial,
        // so a slow first paint does not shorten it. Without an exposure time the figures stay
        // until the answer.
        if (m_forcedChoice && m_loop.setup().exposureMs)
            m_exposureTimer->start(*m_loop.setup().exposureMs);
    }
}

void ObserverDisplay::paintScreen(QPaintEvent *event)
{
    QPainter painter(this);
    // The trial screen is left out because it fills its white part by part below.
    if (m_screen != Screen::Trial)
        painter.fillRect(event->rect(), Qt::white);
    switch (m_screen) {
    case Screen::Instruction:
        drawText(painter,
                 m_loop.setup().instruction.isEmpty() ? texts::observerInstruction() : m_loop.setup().instruction,
                 texts::observerStart());
        return;
    case Screen::Question:
        drawText(painter, texts::observerQuitQuestion(), QString());
        return;
    case Screen::End:
        // Without a planned number, the count of trials that have ended is shown.
        drawText(painter, texts::sessionComplete(m_loop.plannedTrials().value_or(m_loop.trialsEnded())), QString());
        return;
    case Screen::Break:
        drawText(painter, texts::breakBetweenBlocks(m_breakAfterBlock, m_loop.blocks()), QString());
        return;
    case Screen::Blank:
        return;
    case Screen::Trial:
        break;
    }
    const std::optional<ObserverLayout> at = layout();
    // In device pixels, one figure pixel to one screen pixel at any scale factor. A step exposes a
    // few thin stretches around the square: each is filled and painted with itself alone as the
    // clip, since through a clip of several rectangles even a thin stretch costs about as much as
    // the whole square.
    const qreal ratio = devicePixelRatioF();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect &part : event->region()) {
        // The pass before left its scale on the painter, while the clip and the white fill of this
        // part are in logical pixels.
        painter.resetTransform();
        painter.setClipRect(part, Qt::ReplaceClip);
        painter.fillRect(part, Qt::white);
        if (!at || m_figuresCleared)
            continue;
        const QRect device = logicalToDevice(part, ratio);
        // Undoes the screen's scaling: at a ratio of 1.5, a figure pixel at 300 is drawn at
        // logical 200, which is screen pixel 300 again.
        painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
        paintTestFigure(painter, kFigure, m_testSides.first, m_testSides.second, at->test, device);
        paintComparison(painter, m_comparisonBlack, at->comparison, device);
    }
}
