// Start-up reference: the floor. One widget showing the same two figures from two images, with
// a repaint per key and nothing else. Quits after its first frame when
// ZELQOR_QUIT_AFTER_FIRST_FRAME=1.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

class Bare : public QWidget
{
public:
    Bare()
    {
        setGeometry(4, 13, 1008, 698);
        m_test.fill(Qt::white);
        m_comparison.fill(Qt::white);
        QPainter p(&m_test);
        p.drawRect(184, 184, 30, 30);
        QPainter q(&m_comparison);
        q.drawRect(0, 0, 399, 399);
        q.drawRect(194, 194, 10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(88, 56, m_test);
        p.drawImage(512, 56, m_comparison);
        if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    QImage m_test{400, 400, QImage::Format_RGB32};
    QImage m_comparison{400, 400, QImage::Format_RGB32};
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Bare window;
    window.show();
    return app.exec();
}
