// Start-up reference: a minimal Qt window with the same plain labels, fields and buttons as the
// experiment window and nothing else (no panels, no icons, no trial). Quits after its first frame
// when ZELQOR_QUIT_AFTER_FIRST_FRAME=1.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The window quits after its first paint has gone to the screen when asked to.
class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("特殊実験　Zelqor錯視の測定（調整法）"));
    window.setGeometry(4, 13, 1008, 698);
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(19);
    window.setFont(font);
    const struct
    {
        const char *text;
        QRect geometry;
    } labels[] = {{"テスト正方形の一辺の長さ", {16, 652, 213, 19}},
                  {"pixels", {300, 652, 45, 19}},
                  {"誘導正方形の一辺の長さ", {24, 624, 205, 19}},
                  {"pixels", {300, 624, 45, 19}},
                  {"比較刺激の横の長さ", {360, 624, 167, 19}},
                  {"pixels", {612, 624, 45, 19}},
                  {"テスト刺激", {248, 516, 84, 19}},
                  {"比較刺激", {660, 516, 76, 19}},
                  {"保存先とファイル名", {680, 624, 154, 19}},
                  {"比較刺激の横の長さの初期値", {12, 580, 243, 19}},
                  {"と", {320, 580, 15, 19}},
                  {"pixels", {400, 580, 45, 19}},
                  {"矢印↑↓キーで調整", {408, 660, 212, 24}},
                  {"データの保存機能はありません", {680, 676, 251, 19}}};
    for (const auto &l : labels)
        (new QLabel(QString::fromUtf8(l.text), &window))->setGeometry(l.geometry);
    const struct
    {
        const char *text;
        QRect geometry;
    } fields[] = {{"30", {236, 648, 57, 27}}, {"120", {236, 620, 57, 27}},
                  {"10", {532, 616, 73, 37}}, {"c:\\stimulus.bmp", {680, 644, 201, 27}},
                  {"10", {260, 576, 57, 27}}, {"60", {336, 576, 57, 27}}};
    for (const auto &f : fields)
        (new QLineEdit(QString::fromUtf8(f.text), &window))->setGeometry(f.geometry);
    (new QPushButton(QStringLiteral("閉じる(&C)"), &window))->setGeometry(888, 628, 109, 37);
    (new QPushButton(QStringLiteral("次の試行"), &window))->setGeometry(848, 580, 153, 41);
    (new QPushButton(QStringLiteral("テスト刺激を保存"), &window))->setGeometry(680, 584, 157, 37);
    window.show();
    return app.exec();
}
