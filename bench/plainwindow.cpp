// Start-up reference: a minimal Qt window with the same plain labels, fields and buttons as the
// experiment window, in the same fonts and colours, and nothing else (no panels, no icons, no
// trial, no spin buttons). Quits after its first frame when ZELQOR_QUIT_AFTER_FIRST_FRAME=1, and
// when it has nothing left to do after that frame when ZELQOR_QUIT_WHEN_IDLE=1, by the program's
// own rule (quitwhenidle.h). With --observer it is instead the observer's display's
// reference: a plain full-screen window on white with the display's instruction and start line,
// drawn in the same font and places, and nothing else (no cursor rule, no figures, no trial).
#include "common/texts.h"
#include "quitwhenidle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

QFont fontOf(int pixelHeight);

// The window quits after its first paint has gone to the screen, or once idle after it, when asked to.
class Window : public QWidget
{
public:
    bool observer = false; // paints the observer's instruction screen

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (observer)
            paintInstruction();
        if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        else if (!m_painted && qEnvironmentVariable("ZELQOR_QUIT_WHEN_IDLE") == u"1")
            m_idle.startCounting();
        m_painted = true;
    }

private:
    // As the observer's display draws its instruction screen.
    void paintInstruction()
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(fontOf(24));
        const QRect area = rect().adjusted(width() / 10, height() / 10, -width() / 10, -height() / 10);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        painter.drawText(area.adjusted(0, 0, 0, -area.height() / 4), flags, texts::observerInstruction());
        painter.drawText(QRect(area.left(), area.bottom() - area.height() / 4, area.width(), area.height() / 4), flags,
                         texts::observerStart());
    }

    bool m_painted = false;
    QuitWhenIdle m_idle;
};

QFont fontOf(int pixelHeight)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// A control with its own font height (0: the window's) and text colour (invalid: the default).
template <typename W> W *styled(W *widget, QRect geometry, int pixelHeight, QColor colour)
{
    widget->setGeometry(geometry);
    if (pixelHeight)
        widget->setFont(fontOf(pixelHeight));
    if (colour.isValid()) {
        QPalette palette = widget->palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, colour);
        widget->setPalette(palette);
    }
    return widget;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    if (app.arguments().contains(QStringLiteral("--observer"))) {
        window.observer = true;
        window.setWindowTitle(QStringLiteral("Zelqor"));
        // The screen's size before it is shown, as the display takes it: without a window manager
        // (Xvfb) a full-screen state alone leaves the window at its default 640 x 480.
        window.setGeometry(window.screen()->geometry());
        window.showFullScreen();
        return app.exec();
    }
    window.setWindowTitle(QStringLiteral("特殊実験　Zelqor錯視の測定（調整法）"));
    window.setGeometry(4, 13, 1008, 698);
    window.setFont(fontOf(19));
    const QColor red(255, 0, 0), blue(0, 0, 255), teal(0, 128, 128), none;
    struct Control
    {
        const char *text;
        QRect geometry;
        int pixelHeight;
        QColor colour;
    };
    const Control labels[] = {{"テスト正方形の一辺の長さ", {16, 652, 213, 19}, 0, none},
                              {"pixels", {300, 652, 45, 19}, 0, none},
                              {"誘導正方形の一辺の長さ", {24, 624, 205, 19}, 0, none},
                              {"pixels", {300, 624, 45, 19}, 0, none},
                              {"比較刺激の横の長さ", {360, 624, 167, 19}, 0, none},
                              {"pixels", {612, 624, 45, 19}, 0, none},
                              {"テスト刺激", {248, 516, 84, 19}, 0, none},
                              {"比較刺激", {660, 516, 76, 19}, 0, none},
                              {"保存先とファイル名", {680, 624, 154, 19}, 0, none},
                              {"比較刺激の横の長さの初期値", {12, 580, 243, 19}, 0, none},
                              {"と", {320, 580, 15, 19}, 0, none},
                              {"pixels", {400, 580, 45, 19}, 0, none},
                              {"矢印↑↓キーで調整", {408, 660, 212, 24}, 24, red},
                              {"データの保存機能はありません", {680, 676, 251, 19}, 0, teal}};
    for (const auto &l : labels)
        styled(new QLabel(QString::fromUtf8(l.text), &window), l.geometry, l.pixelHeight, l.colour);
    const Control fields[] = {{"30", {236, 648, 57, 27}, 0, blue}, {"120", {236, 620, 57, 27}, 0, blue},
                              {"10", {532, 616, 73, 37}, 27, red}, {"c:\\stimulus.bmp", {680, 644, 201, 27}, 0, none},
                              {"10", {260, 576, 57, 27}, 0, blue}, {"60", {336, 576, 57, 27}, 0, blue}};
    for (const auto &f : fields)
        styled(new QLineEdit(QString::fromUtf8(f.text), &window), f.geometry, f.pixelHeight, f.colour);
    styled(new QPushButton(QStringLiteral("閉じる(&C)"), &window), {888, 628, 109, 37}, 0, none);
    styled(new QPushButton(QStringLiteral("次の試行"), &window), {848, 580, 153, 41}, 27, QColor(0, 0, 0));
    styled(new QPushButton(QStringLiteral("テスト刺激を保存"), &window), {680, 584, 157, 37}, 0, none);
    window.show();
    return app.exec();
}
