// The experiment window and its trial control: see tform1.h.
#include "tform1.h"

#include "core/apperror.h"
#include "core/bmpwriter.h"
#include "core/figures.h"
#include "core/intfield.h"
#include "pushbutton.h"
#include "spinedit.h"
#include "stimuluspanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace {

// The panels' geometry in createControls repeats this 400 x 400, so the two must change together.
const QSize kPanelSize(400, 400);

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kBlack(0, 0, 0);

QFont windowFont(int pixelHeight)
{
    QFont font;
    // The design's font first; IPA P Gothic is the Japanese Gothic that Debian installs.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    // A height in pixels, not points, keeps the text in step with the fixed pixel layout whatever
    // the screen's resolution in dots per inch.
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A control's own font: the window's family in the given colour and height.
void setOwnFont(QWidget *widget, const QColor &colour, int pixelHeight)
{
    widget->setFont(windowFont(pixelHeight));
    QPalette palette = widget->palette();
    // Labels draw their text in WindowText, line edits in Text and buttons in ButtonText, so
    // setting all three lets one function colour any of these controls.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Labels size themselves to their text: the design's widths fit its own font, and a wider
// substitute must not cut captions off.
void fitWidthToText(QLabel *label)
{
    // The size hint follows the font the label has at this moment, so a label that is given
    // another font has to be fitted again afterwards.
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

// Returns the widget as its own type, so that a new control can be placed and assigned to its
// typed member in one expression.
template <typename W>
W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace

TForm1::TForm1(std::unique_ptr<StartChoice> choice, std::unique_ptr<ErrorReporter> reporter, QWidget *parent)
    : QWidget(parent), m_choice(std::move(choice)), m_reporter(std::move(reporter))
{
    // The default reporter takes this window as its argument, so it can only be made here and not
    // as a default in the declaration.
    if (!m_reporter)
        m_reporter = std::make_unique<MessageBoxReporter>(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("特殊実験　Zelqor錯視の測定（調整法）"));
    move(4, 13);
    resize(1008, 698);
    // Set before the controls are made: they inherit this font, and the labels are measured in it
    // as they are created.
    setFont(windowFont(19));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    createControls();
    // FormCreate runs the first trial at once, which reads the fields and draws on both panels, so
    // the controls must all exist by now. It goes through runGuarded like the handlers that Qt's
    // signals start.
    runGuarded(*m_reporter, [this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

template <typename Signal, typename Sender>
void TForm1::connectHandler(Sender *sender, Signal signal, void (TForm1::*handler)(QObject *))
{
    // The lambda takes no parameters, so whatever the signal carries, such as the checked state of
    // clicked, is dropped and the handler gets the sender instead. With the window as context, the
    // connection ends when the window is destroyed.
    connect(sender, signal, this, [this, sender, handler] { runGuarded(*m_reporter, [&] { (this->*handler)(sender); }); });
}

void TForm1::createControls()
{
    // Makes a label aligned to its top-left corner; the width given is a minimum, which the fit
    // raises where the caption needs more.
    auto label = [this](const char *name, const QString &caption, int left, int top, int width, int height) {
        auto *l = place(new QLabel(caption, this), name, left, top, width, height);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        fitWidthToText(l);
        return l;
    };
    auto edit = [this](const char *name, const QString &text, int left, int top, int width, int height) {
        return place(new QLineEdit(text, this), name, left, top, width, height);
    };

    Image1 = place(new StimulusPanel(kPanelSize, this), "Image1", 88, 56, 400, 400);
    Label1 = label("Label1", QStringLiteral("テスト正方形の一辺の長さ"), 16, 652, 213, 19);
    Label4 = label("Label4", QStringLiteral("pixels"), 300, 652, 45, 19);
    Label18 = label("Label18", QStringLiteral("誘導正方形の一辺の長さ"), 24, 624, 205, 19);
    Label19 = label("Label19", QStringLiteral("pixels"), 300, 624, 45, 19);
    Image2 = place(new StimulusPanel(kPanelSize, this), "Image2", 512, 56, 400, 400);
    Label5 = label("Label5", QStringLiteral("比較刺激の横の長さ"), 360, 624, 167, 19);
    Label25 = label("Label25", QStringLiteral("pixels"), 612, 624, 45, 19);
    Label26 = label("Label26", QStringLiteral("テスト刺激"), 248, 516, 84, 19);
    Label27 = label("Label27", QStringLiteral("比較刺激"), 660, 516, 76, 19);
    Label28 = label("Label28", QStringLiteral("保存先とファイル名"), 680, 624, 154, 19);
    Label29 = label("Label29", QStringLiteral("比較刺激の横の長さの初期値"), 12, 580, 243, 19);
    Label30 = label("Label30", QStringLiteral("と"), 320, 580, 15, 19);
    Label31 = label("Label31", QStringLiteral("pixels"), 400, 580, 45, 19);
    Label7 = label("Label7", QStringLiteral("矢印↑↓キーで調整"), 408, 660, 212, 24);
    setOwnFont(Label7, kRed, 24);
    // The first fit, inside label(), measured the caption at 19 pixels; at 24 it needs more room.
    fitWidthToText(Label7);
    Label32 = label("Label32", QStringLiteral("データの保存機能はありません"), 680, 676, 251, 19);
    setOwnFont(Label32, kTeal, 19);
    fitWidthToText(Label32);

    BitBtn1 = place(new PushButton(QStringLiteral("閉じる(&C)"), this), "BitBtn1", 888, 628, 109, 37);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Button1 = place(new PushButton(QStringLiteral("次の試行"), this), "Button1", 848, 580, 153, 41);
    setOwnFont(Button1, kBlack, 27);
    Edit1 = edit("Edit1", QStringLiteral("30"), 236, 648, 57, 27);
    setOwnFont(Edit1, kBlue, 19);
    Edit10 = edit("Edit10", QStringLiteral("120"), 236, 620, 57, 27);
    setOwnFont(Edit10, kBlue, 19);
    Button2 = place(new PushButton(QStringLiteral("比較刺激図形描画"), this), "Button2", 624, 340, 173, 41);
    // The button stays hidden, but its handler is still in use: Button1Click and SpinEdit1Change
    // call it to draw the comparison figure.
    Button2->hide();
    SpinEdit1 = place(new SpinEdit(this), "SpinEdit1", 532, 616, 73, 37);
    // The changed signal is not connected until the end of this function, so this initial text
    // draws nothing.
    SpinEdit1->setText(QStringLiteral("150"));
    setOwnFont(SpinEdit1, kRed, 27);
    Button3 = place(new PushButton(QStringLiteral("テスト刺激を保存"), this), "Button3", 680, 584, 157, 37);
    Edit3 = edit("Edit3", QStringLiteral("c:\\stimulus.bmp"), 680, 644, 201, 27);
    Edit4 = edit("Edit4", QStringLiteral("10"), 260, 576, 57, 27);
    setOwnFont(Edit4, kBlue, 19);
    Edit13 = edit("Edit13", QStringLiteral("60"), 336, 576, 57, 27);
    setOwnFont(Edit13, kBlue, 19);

    QWidget *tabOrder[] = {BitBtn1, Button1, Edit1, Edit10, Button2, SpinEdit1, Button3, Edit3, Edit4, Edit13};
    // setTabOrder links two controls at a time, so the ten entries are chained by nine calls, each
    // starting from the control where the last one ended.
    for (std::size_t k = 1; k < std::size(tabOrder); ++k)
        setTabOrder(tabOrder[k - 1], tabOrder[k]);

    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connectHandler(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    connectHandler(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    connectHandler(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    connectHandler(SpinEdit1, &SpinEdit::changed, &TForm1::SpinEdit1Change);
}

void TForm1::FormCreate(QObject *Sender)
{
    // Seeding has to come before the trial below, which draws the first choice.
    m_choice->seedFromClock();
    Button1Click(Sender);
}

void TForm1::Button1Click(QObject *Sender)
{
    // With the initial texts, a choice of 0 starts the comparison at 10, from Edit4, and any other
    // at 60, from Edit13. The field is read anew for each trial, so an edited start value counts
    // from the next trial on.
    const int k = m_choice->next();
    const std::int32_t start = readIntField(k == 0 ? Edit4->text() : Edit13->text());
    SpinEdit1->setValue(start); // redraws the comparison through SpinEdit1Change if the text changes
    DrawTestFigure();
    // Needed even after setValue: if the new start equals the text already there, say 150 after
    // 150, no change is signalled and nothing would be redrawn. When the text does change, the
    // comparison is simply drawn twice.
    Button2Click(Sender);
    // Gives the adjustment field the keyboard, so that the arrow keys work without a click first.
    SpinEdit1->setFocus(Qt::OtherFocusReason);
}

void TForm1::DrawTestFigure()
{
    // Passes functions that read the fields, not values read beforehand, so drawTestFigure decides
    // when each field is read.
    drawTestFigure(
        Image1->canvas(), [this] { return readIntField(Edit1->text()); },
        [this] { return readIntField(Edit10->text()); });
}

void TForm1::Button2Click(QObject *)
{
    // Takes the side from the field as it stands, so typed changes, steps and a new trial's start
    // all share this one path.
    drawComparisonFigure(Image2->canvas(), SpinEdit1->value());
}

void TForm1::SpinEdit1Change(QObject *Sender)
{
    Button2Click(Sender);
}

void TForm1::Button3Click(QObject *)
{
    const QString path = Edit3->text();
    // Saves the raster as last drawn and does not read the side fields again: an edit to Edit1 or
    // Edit10 since the last trial is not in the file until Button1Click redraws the figure.
    switch (saveBmpFile(Image1->raster(), path)) {
    case SaveResult::Saved:
        break;
    case SaveResult::CannotCreate:
        throw AppError(QStringLiteral("ファイル %1 を作成できません").arg(path));
    case SaveResult::WriteFailed:
        throw AppError(QStringLiteral("ストリームへの書き込みエラー"));
    }
    // Reached only after a successful save, since both failures throw; the focus then waits on the
    // button for the next trial.
    Button1->setFocus(Qt::OtherFocusReason);
}
