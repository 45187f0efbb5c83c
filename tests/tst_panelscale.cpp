// The panels under the scale factor in QT_SCALE_FACTOR: each raster pixel must be exactly one
// device pixel, at the panel's top-left corner, with no smoothing.
#include "apptesting.h"

#include <QTest>

class TestPanelScale : public QObject
{
    Q_OBJECT
private slots:
    void rasterPixelsAreDevicePixels_data();
    void rasterPixelsAreDevicePixels();
    void adjustmentFieldLooksAsTheStyleDrawsIt();
};

void TestPanelScale::rasterPixelsAreDevicePixels_data()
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

void TestPanelScale::rasterPixelsAreDevicePixels()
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
    const QImage &raster = p->raster();
    QCOMPARE(shown.size(), (p->size() * ratio));

    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb expected = x < raster.width() && y < raster.height() ? raster.pixel(x, y) : qRgb(255, 255, 255);
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF))
                QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) at scale %3 differs from the raster")
                                     .arg(x)
                                     .arg(y)
                                     .arg(ratio)));
        }
    }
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

QTEST_MAIN(TestPanelScale)
#include "tst_panelscale.moc"
