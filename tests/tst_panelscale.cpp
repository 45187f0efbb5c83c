// The panels under the scale factor in QT_SCALE_FACTOR: each figure pixel must be exactly one
// device pixel, at the panel's top-left corner, with no smoothing.
#include "apptesting.h"

#include <QBackingStore>
#include <QSignalSpy>
#include <QTest>

namespace {

// The first device pixel of what the panel shows that is not the figure's (white where the figure
// does not reach); empty when there is none.
QString firstDifference(const QImage &shown, const QImage &raster, qreal ratio)
{
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb expected = x < raster.width() && y < raster.height() ? raster.pixel(x, y) : qRgb(255, 255, 255);
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF))
                return QStringLiteral("device pixel (%1, %2) at scale %3 differs from the figure")
                    .arg(x)
                    .arg(y)
                    .arg(ratio);
        }
    }
    return {};
}

} // namespace

class TestPanelScale : public QObject
{
    Q_OBJECT
private slots:
    void figurePixelsAreDevicePixels_data();
    void figurePixelsAreDevicePixels();
    void adjustmentFieldLooksAsTheStyleDrawsIt();
    void stepsLeaveTheFigureInTheWindow();
};

void TestPanelScale::figurePixelsAreDevicePixels_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("comparisonText");
    QTest::newRow("test panel") << "Image1"
                                << "10";
    QTest::newRow("comparison panel, small square") << "Image2"
                                                    << "10";
    QTest::newRow("comparison panel, odd side") << "Image2"
                                                << "31";
}

void TestPanelScale::figurePixelsAreDevicePixels()
{
    QFETCH(QString, panel);
    QFETCH(QString, comparisonText);

    WindowFixture w;
    w.adjustment()->setText(comparisonText);
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));

    auto *p = w.window->findChild<StimulusPanel *>(panel);
    const qreal ratio = p->devicePixelRatioF();
    QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
    const QImage shown = p->grab().toImage();
    const QImage raster = p->figure();
    QCOMPARE(shown.size(), (p->size() * ratio));

    const QString difference = firstDifference(shown, raster, ratio);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The adjustment field is copied from pixmaps where a logical pixel is a whole number of device
// pixels, and drawn by the style elsewhere; either way it must show the style's own drawing.
void TestPanelScale::adjustmentFieldLooksAsTheStyleDrawsIt()
{
    WindowFixture w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    SpinEdit *field = w.adjustment();
    for (int step = 0; step < 2; ++step) {
        QTest::keyClick(field, Qt::Key_Up);
        const QImage shown = field->grab().toImage();
        field->setLookCached(false);
        const QImage drawn = field->grab().toImage();
        field->setLookCached(true);
        QCOMPARE(shown.size(), (field->size() * field->devicePixelRatioF()));
        QVERIFY(shown == drawn);
    }
}

// A step repaints only the pixels it changed, in device pixels at any scale: what the window then
// holds must be the figure, every pixel of the old and the new outline included, for small and
// large squares, stepping both ways. The step is painted during the key, before the field has
// taken its new text: the field's layout and paint come after the comparison is on the screen.
void TestPanelScale::stepsLeaveTheFigureInTheWindow()
{
    WindowFixture w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    auto *panel = w.window->findChild<StimulusPanel *>(QStringLiteral("Image2"));
    SpinEdit *field = w.adjustment();
    const qreal ratio = panel->devicePixelRatioF();
    const QPoint at = panel->mapTo(w.window.get(), QPoint(0, 0));
    const QRect device(at * ratio, panel->size() * ratio);
    for (const QString &start : {QStringLiteral("10"), QStringLiteral("31"), QStringLiteral("390")}) {
        field->setText(start);
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
            QSignalSpy painted(panel, &StimulusPanel::painted);
            const QString before = field->text();
            QString textWhenPainted;
            const QMetaObject::Connection atPaint =
                connect(panel, &StimulusPanel::painted, this, [&] { textWhenPainted = field->text(); });
            QTest::keyClick(field, key);
            disconnect(atPaint);
            QCOMPARE(painted.count(), 1);
            QCOMPARE(textWhenPainted, before);
            QVERIFY(field->text() != before);
            // What the window's backing store holds, in device pixels.
            const auto *store = dynamic_cast<const QImage *>(w.window->backingStore()->paintDevice());
            QVERIFY(store && store->rect().contains(device));
            const QImage window = *store;
            const QString difference = firstDifference(window.copy(device), panel->figure(), ratio);
            QVERIFY2(difference.isEmpty(), qPrintable(start + u' ' + field->text() + u' ' + difference));
        }
    }
}

QTEST_MAIN(TestPanelScale)
#include "tst_panelscale.moc"
