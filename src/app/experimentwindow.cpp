#include "experimentwindow.h"

#include "common/apperror.h"
#include "common/intfield.h"
#include "common/programfont.h"
#include "common/texts.h"
#include "icons.h"
#include "pushbutton.h"
#include "spinedit.h"
#include "stimulus/bmpwriter.h"
#include "stimuluspanel.h"
#include "textwidths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <tuple>

namespace {

const QSize kPanelSize(400, 400);

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kBlack(0, 0, 0);

constexpr int kWindowFontHeight = 19;

// A control's own font: the window's family in the given colour and height.
void setOwnFont(QWidget *widget, const QColor &colour, int pixelHeight)
{
    // A font equal to the inherited one is not set again: a field would lay its text out anew.
    const QFont font = programFont(pixelHeight);
    if (widget->font() != font)
        widget->setFont(font);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Gives a control its design name and its place; the name is what tests and the design know it by.
template <typename W> W *place(W *widget, const char *designName, QRect geometry)
{
    widget->setObjectName(QLatin1String(designName));
    widget->setGeometry(geometry);
    return widget;
}

// The design's Japanese window keeps the design's boxes, pixel for pixel (there the units'
// "pixels" lose the tail of their p, as they always have); translated captions get boxes that
// hold their ink, descenders and all.
QLabel *makeLabel(QWidget *parent, TextWidths &widths, bool designBoxes, const char *designName, const QString &caption,
                  QRect geometry, const QColor &colour = QColor(), int fontHeight = 0)
{
    auto *label = place(new QLabel(caption, parent), designName, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    if (colour.isValid())
        setOwnFont(label, colour, fontHeight);
    if (designBoxes)
        fitWidthToText(label, widths);
    else
        fitToText(label, widths);
    return label;
}

// The notice's lines: from its left edge to this far before the window's right edge.
constexpr int kNoticeRightMargin = 4;
// Below the notice's last line, as in the design.
constexpr int kNoticeBottomMargin = 3;

// The name, its middle left out where it is wider than `room`.
QString fitName(const QFontMetrics &metrics, const QString &name, int room)
{
    return metrics.horizontalAdvance(name) <= room ? name : metrics.elidedText(name, Qt::ElideMiddle, room);
}

QLineEdit *makeField(QWidget *parent, const char *designName, const QString &text, QRect geometry, bool blue)
{
    auto *field = place(new QLineEdit(parent), designName, geometry);
    if (blue)
        setOwnFont(field, kBlue, kWindowFontHeight);
    // The text after the font, so that it is laid out once, in the font it is shown in.
    field->setText(text);
    return field;
}

} // namespace

ExperimentWindow::ExperimentWindow(SessionSetup setup, std::unique_ptr<ErrorReporter> reporter, QWidget *parent)
    : QWidget(parent), m_reporter(std::move(reporter)), m_loop(std::move(setup))
{
    if (!m_reporter)
        m_reporter = std::make_unique<MessageBoxReporter>(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(texts::windowTitle());
    move(kDesignPosition);
    resize(1008, 698);
    setFont(programFont(kWindowFontHeight));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    // A line edit lays its text out once in the application's font before it takes its own. While
    // the controls are made, the application's font is the window's, which the labels have loaded
    // by then: otherwise the default face would be looked up, ranked against every installed font
    // and opened for that one layout. Made after, the error box still has the default font.
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(font());
    createControls(m_loop.setup().keyRepeat);
    QApplication::setFont(applicationFont);
    m_loop.begin();
    runGuarded(*m_reporter, [this] { m_loop.startTrial(*this); });

    // The icon is not part of the first frame: decoding it waits until that frame is on screen.
    connect(
        m_comparisonPanel, &StimulusPanel::painted, this,
        [this] { QTimer::singleShot(0, this, [this] { setProgramIcon(this); }); }, Qt::SingleShotConnection);
}

ExperimentWindow::~ExperimentWindow() = default;

void ExperimentWindow::connectGuarded(PushButton *button, void (ExperimentWindow::*handler)())
{
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runGuarded(*m_reporter, [&] { (this->*handler)(); }); });
}

void ExperimentWindow::createControls(const std::optional<KeyRepeat> &keyRepeat)
{
    struct LabelLayout
    {
        const char *designName;
        QString caption;
        QRect geometry;
        QColor colour; // invalid: the window's font and colour
        int fontHeight;
    };
    const LabelLayout labels[] = {
        {"Label1", texts::testSideLabel(), {16, 652, 213, 19}, {}, 0},
        {"Label4", texts::pixelsUnit(), {300, 652, 45, 19}, {}, 0},
        {"Label18", texts::inducingSideLabel(), {24, 624, 205, 19}, {}, 0},
        {"Label19", texts::pixelsUnit(), {300, 624, 45, 19}, {}, 0},
        {"Label5", texts::adjustmentLabel(), {360, 624, 167, 19}, {}, 0},
        {"Label25", texts::pixelsUnit(), {612, 624, 45, 19}, {}, 0},
        {"Label26", texts::testPanelTitle(), {248, 516, 84, 19}, {}, 0},
        {"Label27", texts::comparisonPanelTitle(), {660, 516, 76, 19}, {}, 0},
        {"Label28", texts::savePathLabel(), {680, 624, 154, 19}, {}, 0},
        {"Label29", texts::startSizesLabel(), {12, 580, 243, 19}, {}, 0},
        {"Label30", texts::startSizesJoiner(), {320, 580, 15, 19}, {}, 0},
        {"Label31", texts::pixelsUnit(), {400, 580, 45, 19}, {}, 0},
        {"Label7", texts::instruction(), {408, 660, 212, 24}, kRed, 24},
        {"Label32", texts::noRecordingNotice(), {680, 676, 251, 19}, kTeal, kWindowFontHeight},
    };

    // Controls in the design's definition order, which is also their stacking order.
    TextWidths widths;
    const bool designBoxes = texts::designLanguage();
    m_testPanel = place(new TestPanel(kPanelSize, this), "Image1", {88, 56, 400, 400});
    for (const LabelLayout &entry : labels) {
        if (qstrcmp(entry.designName, "Label5") == 0)
            m_comparisonPanel = place(new ComparisonPanel(kPanelSize, this), "Image2", {512, 56, 400, 400});
        QLabel *label = makeLabel(this, widths, designBoxes, entry.designName, entry.caption, entry.geometry,
                                  entry.colour, entry.fontHeight);
        if (qstrcmp(entry.designName, "Label32") == 0)
            m_recordingNotice = label;
    }

    auto *closeButton = place(new PushButton(texts::closeButton(), this), "BitBtn1", {888, 628, 109, 37});
    closeButton->setIcon(closeGlyph());
    m_nextTrialButton = place(new PushButton(texts::nextTrialButton(), this), "Button1", {848, 580, 153, 41});
    setOwnFont(m_nextTrialButton, kBlack, 27);
    m_testSide = makeField(this, "Edit1", QString::number(kDefaultTestSide), {236, 648, 57, 27}, true);
    m_inducingSide = makeField(this, "Edit10", QString::number(kDefaultInducingSide), {236, 620, 57, 27}, true);
    auto *drawComparisonButton =
        place(new PushButton(texts::drawComparisonButton(), this), "Button2", {624, 340, 173, 41});
    drawComparisonButton->hide();
    m_adjustment = place(new SpinEdit(this), "SpinEdit1", {532, 616, 73, 37});
    setOwnFont(m_adjustment, kRed, 27); // before the text, which is then laid out once
    m_adjustment->setText(QStringLiteral("150"));
    auto *saveButton = place(new PushButton(texts::saveButton(), this), "Button3", {680, 584, 157, 37});
    m_savePath = makeField(this, "Edit3", texts::defaultSavePath(), {680, 644, 201, 27}, false);
    m_firstStartSize = makeField(this, "Edit4", QString::number(kDefaultFirstStart), {260, 576, 57, 27}, true);
    m_secondStartSize = makeField(this, "Edit13", QString::number(kDefaultSecondStart), {336, 576, 57, 27}, true);

    QWidget *tabOrder[] = {closeButton,  m_nextTrialButton, m_testSide, m_inducingSide,   drawComparisonButton,
                           m_adjustment, saveButton,        m_savePath, m_firstStartSize, m_secondStartSize};
    for (std::size_t k = 1; k < std::size(tabOrder); ++k)
        setTabOrder(tabOrder[k - 1], tabOrder[k]);

    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connectGuarded(m_nextTrialButton, &ExperimentWindow::startNextTrial);
    connectGuarded(saveButton, &ExperimentWindow::saveTestStimulus);
    // The comparison path cannot fail, so it needs no guard of its own; a guard here would also
    // let a trial start carry on past a failure nested inside it.
    connect(drawComparisonButton, &QPushButton::clicked, this, &ExperimentWindow::drawComparison);
    // A step puts the comparison on the screen before the field takes its new text, which then
    // changes nothing more in the panel: the field's layout and paint are not in the way of it.
    connect(m_adjustment, &SpinEdit::stepping, this,
            [this](std::int32_t side) { m_comparisonPanel->showSide(side, ComparisonPanel::Paint::Now); });
    connect(m_adjustment, &SpinEdit::changed, this, &ExperimentWindow::onAdjustmentChanged);
    connect(m_adjustment, &SpinEdit::stepped, this, [this](int direction) { m_loop.noteStep(direction); });
    connect(m_adjustment, &QLineEdit::textEdited, this, [this] { m_loop.noteEdit(); });
    if (keyRepeat)
        m_adjustment->setKeyRepeat(*keyRepeat, &m_loop.clock());
    if (m_loop.records())
        showRecordingState(true);
    // A design sets the four sizes for each trial; only the save path stays the experimenter's.
    if (m_loop.hasDesign())
        for (QLineEdit *field : {m_testSide, m_inducingSide, m_firstStartSize, m_secondStartSize})
            field->setReadOnly(true);
}

void ExperimentWindow::showRecordingState(bool writing)
{
    m_recordingWorks = writing;
    refreshNotice();
}

void ExperimentWindow::refreshNotice()
{
    // The condition, the trial and the file's name each read whole: on one line where they fit,
    // else the condition and trial on the first line and the name on a line of its own, the
    // window growing to hold them. Only a name (or a condition's name) wider than the notice's
    // whole width loses its middle.
    const QFontMetrics metrics(m_recordingNotice->font());
    const int room = std::max(1, width() - m_recordingNotice->x() - kNoticeRightMargin);
    const QString separator = QStringLiteral("　");
    auto conditionLine = [this](const QString &name) {
        const NoticeCondition &c = *m_noticeCondition;
        return c.practice ? texts::practiceNotice(name, c.trial, c.trials)
                          : texts::conditionNotice(name, c.trial, c.trials);
    };
    auto fileLine = [this](const QString &name) {
        return m_recordingWorks ? texts::recordingNotice(name) : texts::recordingFailedNotice(name);
    };
    const QString fileName = m_loop.records() ? QFileInfo(m_loop.resultsPath()).fileName() : QString();

    QStringList lines;
    if (m_noticeCondition) {
        const int fixed = metrics.horizontalAdvance(conditionLine(QString()));
        lines << conditionLine(fitName(metrics, m_noticeCondition->name, std::max(1, room - fixed)));
    }
    if (m_loop.records()) {
        const QString whole = fileLine(fileName);
        if (lines.isEmpty() && metrics.horizontalAdvance(whole) <= room) {
            lines << whole;
        } else if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + separator + whole) <= room) {
            lines.last() += separator + whole;
        } else {
            const QString head = fileLine(QString()).trimmed();
            if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + separator + head) <= room)
                lines.last() += separator + head;
            else
                lines << head;
            lines << fitName(metrics, fileName, room);
        }
    }
    if (lines.isEmpty())
        return;

    const QString text = lines.join(u'\n');
    if (text == m_recordingNotice->text())
        return;
    m_recordingNotice->setText(text);
    TextWidths widths;
    int textWidth = 0;
    for (const QString &line : std::as_const(lines))
        textWidth = std::max(textWidth, widths.inkBox(m_recordingNotice->font(), line).width);
    const int textHeight =
        metrics.lineSpacing() * int(lines.size() - 1) + widths.inkBox(m_recordingNotice->font(), lines.last()).height;
    m_recordingNotice->resize(std::max(m_recordingNotice->width(), textWidth),
                              std::max(m_recordingNotice->height(), textHeight));
    const int needed = m_recordingNotice->y() + m_recordingNotice->height() + kNoticeBottomMargin;
    if (height() < needed)
        resize(width(), needed);
}

void ExperimentWindow::showTrialEnded(const EndedTrial &ended)
{
    if (ended.write == EndedTrial::Write::None)
        return;
    const bool written = ended.write == EndedTrial::Write::Written;
    if (written != m_recordingWorks || ended.recovery)
        showRecordingState(written);
    // At close there is no one to tell: the unwritten rows go to standard error on the way out.
    if (ended.how != EndedBy::Next)
        return;
    if (ended.recovery) {
        const EndedTrial::Recovered &r = *ended.recovery;
        using Loss = EndedTrial::Recovered::Loss;
        const QString what = r.loss == Loss::Replaced    ? texts::resultsFileReplaced()
                             : r.loss == Loss::Truncated ? texts::resultsFileTruncated()
                                                         : texts::resultsFileDeleted();
        ::reportFailure(*m_reporter, texts::resultsRecovered(r.lostPath, what, r.newPath));
    }
    if (!written)
        ::reportFailure(*m_reporter, texts::resultsWriteFailed(m_loop.resultsPath(), ended.reason));
}

void ExperimentWindow::showInterval()
{
    m_loop.startTrial(*this);
}

void ExperimentWindow::showBreak(int block, int blocks)
{
    // Between blocks the session waits for the box; no trial is in progress meanwhile.
    reportInformation(*m_reporter, texts::breakBetweenBlocks(block, blocks));
    m_loop.startTrial(*this);
}

void ExperimentWindow::showEnd(int trials)
{
    reportInformation(*m_reporter, texts::sessionComplete(trials));
    close();
}

void ExperimentWindow::reportFailure(const QString &text)
{
    ::reportFailure(*m_reporter, text);
}

bool ExperimentWindow::recordLostDisplay()
{
    return m_loop.endTrial(*this, EndedBy::Close, currentAdjustedSize());
}

std::optional<std::int32_t> ExperimentWindow::currentAdjustedSize() const
{
    return parseIntField(m_adjustment->text());
}

void ExperimentWindow::closeEvent(QCloseEvent *event)
{
    m_loop.endTrial(*this, EndedBy::Close, currentAdjustedSize());
    QWidget::closeEvent(event);
}

void ExperimentWindow::startNextTrial()
{
    // The trial in progress ends here, its row written before the next start is chosen.
    m_loop.next(*this, currentAdjustedSize());
}

bool ExperimentWindow::showTrial(const TrialStart &trial, ShownTrial *shown, QString *refusal)
{
    // What cannot be shown is the loop's to report: no failure goes through it as an exception.
    try {
        *shown = drawTrial(trial);
        return true;
    } catch (const AppError &e) {
        *refusal = e.message();
    } catch (const std::exception &e) {
        *refusal = QString::fromUtf8(e.what());
    }
    return false;
}

ShownTrial ExperimentWindow::drawTrial(const TrialStart &trial)
{
    if (trial.condition) {
        // The fields show the trial's condition; the trial reads them as it always does.
        m_testSide->setText(QString::number(trial.condition->testSide));
        m_inducingSide->setText(QString::number(trial.condition->inducingSide));
        m_firstStartSize->setText(QString::number(trial.condition->firstStart));
        m_secondStartSize->setText(QString::number(trial.condition->secondStart));
        m_noticeCondition =
            NoticeCondition{trial.condition->name, trial.practice, trial.number, trial.planned.value_or(trial.number)};
        refreshNotice();
    }
    QLineEdit *startFieldEdit = trial.startField == 1 ? m_firstStartSize : m_secondStartSize;
    ShownTrial shown;
    shown.startSize = readIntField(startFieldEdit->text());
    m_adjustment->setValue(shown.startSize); // redraws the comparison through onAdjustmentChanged if the text changes
    std::tie(shown.testSide, shown.inducingSide) = drawTestFigure();
    drawComparison();
    m_adjustment->setFocus(Qt::OtherFocusReason);
    shown.scaleFactor = devicePixelRatioF();
    return shown;
}

std::pair<std::int32_t, std::int32_t> ExperimentWindow::drawTestFigure()
{
    return m_testPanel->showFigure([this] { return readIntField(m_testSide->text()); },
                                   [this] { return readIntField(m_inducingSide->text()); });
}

void ExperimentWindow::drawComparison() noexcept
{
    m_comparisonPanel->showSide(m_adjustment->value());
}

void ExperimentWindow::onAdjustmentChanged() noexcept
{
    // From the figure on the panel to the new one, only the strips that differ are repainted.
    m_comparisonPanel->showSide(m_adjustment->value());
    m_loop.noteChange();
}

void ExperimentWindow::saveTestStimulus()
{
    const QString path = m_savePath->text();
    // Never over the file being recorded to, nor over the program itself.
    QList<FileIdentity> protectedFiles;
    for (const std::optional<FileIdentity> &file : {m_loop.resultsIdentity(), programFileIdentity()})
        if (file)
            protectedFiles << *file;
    switch (saveBmpFile(m_testPanel->figure(), path, protectedFiles)) {
    case SaveResult::Saved:
        break;
    case SaveResult::CannotCreate:
        throw AppError(texts::cannotCreateFile(path));
    case SaveResult::WriteFailed:
        throw AppError(texts::writeError());
    }
    m_nextTrialButton->setFocus(Qt::OtherFocusReason);
}
