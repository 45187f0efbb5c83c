// Reference: the floor for a naive program. One widget showing the same two figures from two
// images; ↑/↓ change the comparison square's side by one pixel, redraw its image whole and
// repaint the whole window, nothing else. Quits after its first frame when
// ZELQOR_QUIT_AFTER_FIRST_FRAME=1, and on Esc, printing "steps N" (the keys that changed the side).
// Usage: bench_barewindow [SIDE]   (the comparison's starting side, default 10)
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class Bare : public QWidget
{
public:
    explicit Bare(int side) : m_side(side)
    {
        setGeometry(4, 13, 1008, 698);
        m_test.fill(Qt::white);
        QPainter p(&m_test);
        p.drawRect(184, 184, 30, 30);
        drawComparison();
    }

    long steps() const { return m_steps; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(88, 56, m_test);
        p.drawImage(512, 56, m_comparison);
        if (qEnvironmentVariable("ZELQOR_QUIT_AFTER_FIRST_FRAME") == u"1")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            m_side += event->key() == Qt::Key_Up ? 1 : -1;
            ++m_steps;
            drawComparison();
            update();
        } else if (event->key() == Qt::Key_Escape) {
            close();
        }
    }

private:
    // The frame and the square centred in it, drawn anew on white.
    void drawComparison()
    {
        m_comparison.fill(Qt::white);
        QPainter q(&m_comparison);
        q.drawRect(0, 0, 399, 399);
        q.drawRect(199 - m_side / 2, 199 - m_side / 2, m_side, m_side);
    }

    int m_side;
    long m_steps = 0;
    QImage m_test{400, 400, QImage::Format_RGB32};
    QImage m_comparison{400, 400, QImage::Format_RGB32};
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int side = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    Bare window(side > 0 ? side : 10);
    window.show();
    const int status = app.exec();
    std::printf("steps %ld\n", window.steps());
    return status;
}
