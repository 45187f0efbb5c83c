// The experiment window as the observer and experimenter meet it: where each control stands,
// what it says, the tab order, and the buttons' keys.
#include "app/icons.h"
#include "apptesting.h"
#include "common/programfont.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// The casts are tried in turn and the first that fits supplies the text. A widget of another class
// yields a null string, which QCOMPARE treats as equal to the empty captions in controls_data.
QString captionOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for the one it is named after.
class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row, so a row starts from a new
    // window.
    void init();
    void cleanup();
    void frame();
    void programFontNamesOnlyInstalledFamilies();
    void controls_data();
    void controls();
    void labelsAndPanelsTakeNoFocus();
    void tabOrder();
    void enterAndSpaceClickFocusedButtons_data();
    void enterAndSpaceClickFocusedButtons();
    void enterOnNextTrialLeavesFocusInTheField();
    void altCClosesTheWindow();
    void closeGlyphIsDrawnAtTheAskedScale();
    void programIconComesFromTheFileThatFits();
    void englishWindowKeepsItsLayout();

private:
    // Lives from init to cleanup, so edited fields, focus and scripted choices do not carry over
    // into the next test or row.
    std::unique_ptr<WindowFixture> m_w;
    // Searches by object name through nested children as well, and returns null when nothing bears
    // the name.
    QWidget *child(const QString &name) { return m_w->window->findChild<QWidget *>(name); }
};

void TestWindow::init()
{
    m_w = std::make_unique<WindowFixture>();
    // Activation matters as much as showing: QApplication::focusWidget() is null while no window
    // of the program is active, and the key tests send their keys to it. A failure here skips the
    // test function.
    QVERIFY(m_w->showAndActivate());
}

void TestWindow::cleanup()
{
    m_w.reset();
}

void TestWindow::frame()
{
    QCOMPARE(m_w->window->windowTitle(), QStringLiteral("特殊実験　Zelqor錯視の測定（調整法）"));
    QCOMPARE(m_w->window->size(), QSize(1008, 698));
    QCOMPARE(m_w->window->pos(), QPoint(4, 13));
    QCOMPARE(m_w->window->font().pixelSize(), 19);
    // The design's families that are installed, in its order: here IPA P Gothic alone.
    QCOMPARE(m_w->window->font().families(), programFont(19).families());
    // font() holds just the request; QFontInfo reports the face the system really matched to it.
    QCOMPARE(QFontInfo(m_w->window->font()).family(), QStringLiteral("IPAPGothic"));
    // The form's background is to be the same colour as a button's face.
    QCOMPARE(m_w->window->palette().color(QPalette::Window), m_w->window->palette().color(QPalette::Button));
    // The installed icon, set once the first frame is on screen; the desktop is offered 48 pixels.
    QTRY_VERIFY(!m_w->window->windowIcon().isNull());
    // A single entry, although larger pixmaps can be asked of the same icon, as
    // programIconComesFromTheFileThatFits does.
    QCOMPARE(m_w->window->windowIcon().availableSizes(), (QList<QSize>{{48, 48}}));
}

void TestWindow::programFontNamesOnlyInstalledFamilies()
{
    // Filtering the full list keeps its order, and the comparison below depends on that order as
    // well as on the names.
    QStringList installed;
    for (const QString &family : programFontFamilies())
        if (QFontDatabase::hasFamily(family))
            installed << family;
    QVERIFY(!installed.isEmpty()); // IPA P Gothic is among the program's packages
    // These are the pixel heights that occur in controls_data.
    for (int pixels : {19, 24, 27}) {
        const QFont font = programFont(pixels);
        QCOMPARE(font.families(), installed);
        QCOMPARE(font.pixelSize(), pixels);
        // The face Qt picks for the full list of families is the one it picks for the shorter.
        QFont everyFamily = font;
        // The copy differs from font in its family list alone, so a different face or size could
        // come from nothing else.
        everyFamily.setFamilies(programFontFamilies());
        QCOMPARE(QFontInfo(font).family(), QFontInfo(everyFamily).family());
        QCOMPARE(QFontInfo(font).pixelSize(), QFontInfo(everyFamily).pixelSize());
    }
}

void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour"); // invalid: the window's text colour
    QTest::addColumn<int>("pixelHeight");

    // A default-constructed QColor is invalid, which is the mark controls() tests for.
    const QColor none;
    const QColor red(255, 0, 0), blue(0, 0, 255), teal(0, 128, 128), black(0, 0, 0);
    // The object name doubles as the row's tag, so a failure names the control at fault. The
    // rectangle is x, y, width, height in the window's coordinates.
    auto row = [](const char *name, QRect g, const QString &caption, QColor colour, int height) {
        QTest::newRow(name) << QString::fromLatin1(name) << g << caption << colour << height;
    };
    row("Image1", {88, 56, 400, 400}, "", none, 19);
    row("Label1", {16, 652, 213, 19}, "テスト正方形の一辺の長さ", none, 19);
    row("Label4", {300, 652, 45, 19}, "pixels", none, 19);
    row("Label18", {24, 624, 205, 19}, "誘導正方形の一辺の長さ", none, 19);
    row("Label19", {300, 624, 45, 19}, "pixels", none, 19);
    row("Image2", {512, 56, 400, 400}, "", none, 19);
    row("Label5", {360, 624, 167, 19}, "比較刺激の横の長さ", none, 19);
    row("Label25", {612, 624, 45, 19}, "pixels", none, 19);
    row("Label26", {248, 516, 84, 19}, "テスト刺激", none, 19);
    row("Label27", {660, 516, 76, 19}, "比較刺激", none, 19);
    row("Label28", {680, 624, 154, 19}, "保存先とファイル名", none, 19);
    row("Label29", {12, 580, 243, 19}, "比較刺激の横の長さの初期値", none, 19);
    row("Label30", {320, 580, 15, 19}, "と", none, 19);
    row("Label31", {400, 580, 45, 19}, "pixels", none, 19);
    row("Label7", {408, 660, 212, 24}, "矢印↑↓キーで調整", red, 24);
    row("Label32", {680, 676, 251, 19}, "データの保存機能はありません", teal, 19);
    // The ampersand is part of the text and makes C the button's mnemonic, which
    // altCClosesTheWindow relies on.
    row("BitBtn1", {888, 628, 109, 37}, "閉じる(&C)", none, 19);
    row("Button1", {848, 580, 153, 41}, "次の試行", black, 27);
    row("Edit1", {236, 648, 57, 27}, "30", blue, 19);
    row("Edit10", {236, 620, 57, 27}, "120", blue, 19);
    // The one control expected to be hidden; its geometry and caption are checked all the same.
    row("Button2", {624, 340, 173, 41}, "比較刺激図形描画", none, 19);
    row("SpinEdit1", {532, 616, 73, 37}, "10", red, 27);
    row("Button3", {680, 584, 157, 37}, "テスト刺激を保存", none, 19);
    row("Edit3", {680, 644, 201, 27}, "c:\\stimulus.bmp", none, 19);
    row("Edit4", {260, 576, 57, 27}, "10", blue, 19);
    row("Edit13", {336, 576, 57, 27}, "60", blue, 19);
}

void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    QFETCH(int, pixelHeight);

    QWidget *w = child(name);
    // Checked first because every later line dereferences the pointer.
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->pos(), geometry.topLeft());
    QCOMPARE(w->height(), geometry.height());
    if (qobject_cast<QLabel *>(w))
        QVERIFY(w->width() >= geometry.width()); // labels grow to fit a wider substitute font
    else
        QCOMPARE(w->width(), geometry.width());
    QCOMPARE(captionOf(w), caption);
    QCOMPARE(w->font().pixelSize(), pixelHeight);
    const QColor expected = colour.isValid() ? colour : m_w->window->palette().color(QPalette::WindowText);
    // Each kind of widget paints its text from a different palette role. SpinEdit1 counts as a
    // line edit here, so its red is looked for under Text.
    const QPalette::ColorRole role = qobject_cast<QLineEdit *>(w)         ? QPalette::Text
                                     : qobject_cast<QAbstractButton *>(w) ? QPalette::ButtonText
                                                                          : QPalette::WindowText;
    // A button without a colour of its own is left out, since its ButtonText need not equal the
    // window's WindowText. Of the buttons, that leaves Button1 with its black.
    if (!qobject_cast<QAbstractButton *>(w) || colour.isValid())
        QCOMPARE(w->palette().color(role), expected);
    // isVisible() also requires the window itself to be shown, which init has done.
    QCOMPARE(w->isVisible(), name != "Button2");
}

void TestWindow::labelsAndPanelsTakeNoFocus()
{
    // Direct children only, so the inner widgets of a compound control are not judged by their
    // names.
    for (QWidget *w : m_w->window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const bool passive = w->objectName().startsWith("Label") || w->objectName().startsWith("Image");
        if (passive)
            QVERIFY2(w->focusPolicy() == Qt::NoFocus, qPrintable(w->objectName()));
    }
}

void TestWindow::tabOrder()
{
    // Button2 is absent because a hidden widget is passed over by Tab.
    const QStringList order{"BitBtn1", "Button1", "Edit1", "Edit10", "SpinEdit1",
                            "Button3", "Edit3",   "Edit4", "Edit13"};
    child("BitBtn1")->setFocus(Qt::TabFocusReason);
    // The modulo closes the ring: with nine names, the ninth Tab gives 9 % 9 = 0 and must land on
    // BitBtn1 again.
    for (int k = 1; k <= order.size(); ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[k % order.size()]);
    }
    // Focus is back on BitBtn1, so the first step backwards wraps to order[8], Edit13, and the
    // last returns to BitBtn1.
    for (int k = order.size() - 1; k >= 0; --k) {
        // Shift+Tab reaches a widget as Key_Backtab with Shift still held, so both are sent.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[k]);
    }
    // Reached by Tab, the adjustment field's text is selected.
    child("Edit10")->setFocus(Qt::TabFocusReason);
    // Edit10 stands just before SpinEdit1 in the order, so one Tab arrives there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *spin = qobject_cast<SpinEdit *>(QApplication::focusWidget());
    QVERIFY(spin);
    QCOMPARE(spin->selectedText(), spin->text());
}

void TestWindow::enterAndSpaceClickFocusedButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter on next trial") << "Button1" << int(Qt::Key_Return);
    // Return and the keypad's Enter are separate key codes, so each needs a row.
    QTest::newRow("keypad Enter on next trial") << "Button1" << int(Qt::Key_Enter);
    QTest::newRow("Space on next trial") << "Button1" << int(Qt::Key_Space);
    QTest::newRow("Enter on save") << "Button3" << int(Qt::Key_Return);
}

void TestWindow::enterAndSpaceClickFocusedButtons()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    auto *b = qobject_cast<QPushButton *>(child(button));
    // A save goes to a folder of the test's own, never to the working directory.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Must precede the key press, because the click reads the path from this field.
    qobject_cast<QLineEdit *>(child("Edit3"))->setText(folder.filePath(QStringLiteral("stimulus.bmp")));
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    b->setFocus(Qt::TabFocusReason);
    // The scripted choice has to be in place before the click that starts a trial.
    m_w->script->choices = {0};
    // A real keypad Enter carries KeypadModifier, so the simulated one does too.
    QTest::keyClick(b, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Exactly one: a key handled twice would start two trials or save twice.
    QCOMPARE(clicks.count(), 1);
    // Checks both directions: saving has written the file by the time the key click returns, and
    // the next-trial rows write none.
    QCOMPARE(QFileInfo::exists(folder.filePath(QStringLiteral("stimulus.bmp"))), button == u"Button3");
}

void TestWindow::enterOnNextTrialLeavesFocusInTheField()
{
    auto *spin = qobject_cast<SpinEdit *>(child("SpinEdit1"));
    // 33 is neither of the two initial lengths, 10 and 60, so the 60 expected below cannot be a
    // leftover.
    spin->setText("33");
    // Focus starts on the button, so finding it in the field afterwards shows that the click moved
    // it.
    child("Button1")->setFocus(Qt::BacktabFocusReason);
    // Choice 1 is to give the second initial length, the 60 of Edit13, where Edit4 holds 10.
    m_w->script->choices = {1};
    QTest::keyClick(child("Button1"), Qt::Key_Return);
    QCOMPARE(spin->text(), QStringLiteral("60"));
    QCOMPARE(QApplication::focusWidget(), spin);
    // With the text selected, typing replaces the value at once.
    QCOMPARE(spin->selectedText(), QStringLiteral("60"));
}

void TestWindow::altCClosesTheWindow()
{
    QVERIFY(m_w->window->isVisible());
    // The mnemonic works across the window, so the key goes to whichever widget has focus, not to
    // the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    // Polled, since the window need not be closed yet when keyClick returns.
    QTRY_VERIFY(!m_w->window->isVisible());
}

// The close glyph is drawn for the size and scale asked, not scaled up from a smaller drawing:
// its cross stays two logical pixels wide, with clear corners, and a disabled one looks different.
void TestWindow::closeGlyphIsDrawnAtTheAskedScale()
{
    const QIcon icon = qobject_cast<QAbstractButton *>(child("BitBtn1"))->icon();
    // At scale 1 the icon must match the drawing routine pixel for pixel at both sizes.
    QCOMPARE(icon.pixmap(QSize(16, 16), 1.0).toImage(), drawnCloseGlyph(QSize(16, 16)));
    QCOMPARE(icon.pixmap(QSize(24, 24), 1.0).toImage(), drawnCloseGlyph(QSize(24, 24)));
    for (qreal ratio : {1.0, 2.0}) {
        const QImage glyph = icon.pixmap(QSize(16, 16), ratio).toImage();
        QCOMPARE(glyph.size(), QSize(16, 16) * ratio);
        // Takes logical coordinates and scales them, so the same points serve both ratios: at 2.0,
        // (8, 2) reads pixel (16, 4).
        const auto alphaAt = [&](qreal x, qreal y) { return qAlpha(glyph.pixel(int(x * ratio), int(y * ratio))); };
        QCOMPARE(alphaAt(8, 8), 255); // where the strokes cross
        // On the diagonal but beyond the end of the stroke.
        QCOMPARE(alphaAt(1, 1), 0);
        // In the gap between the two upper arms.
        QCOMPARE(alphaAt(8, 2), 0);
        // A stroke is opaque on its centre line and clear two pixels off it.
        QCOMPARE(alphaAt(6, 6), 255);
        // (6, 3) lies 3/√2, about 2.1 pixels, from the diagonal through (6, 6).
        QCOMPARE(alphaAt(6, 3), 0);
    }
    QVERIFY(icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage() != icon.pixmap(QSize(16, 16)).toImage());
}

// Each size of the icon comes from the installed file that covers it, scaled down and never up
// (the small one compiled in, pixel for pixel its PNG), and a disabled one looks different.
void TestWindow::programIconComesFromTheFileThatFits()
{
    QTRY_VERIFY(!m_w->window->windowIcon().isNull());
    const QIcon icon = m_w->window->windowIcon();
    const QImage small(QStringLiteral(ZELQOR_ICON_48));
    const QImage large(QStringLiteral(":/icons/org.zelqor.zelqor-256.png"));
    // A file that cannot be read loads as a null image; stopping here keeps that from looking like
    // a wrong icon.
    QVERIFY(!small.isNull() && !large.isNull());
    // Compared premultiplied, as a pixmap holds them, pixels alone: a PNG's image also carries the
    // colour space its file names, which the compiled-in pixels leave out.
    const auto argb = [](const QImage &image) {
        QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Drops the colour space label without converting any pixel values.
        pixels.setColorSpace(QColorSpace());
        return pixels;
    };
    const auto at = [&](int side) { return argb(icon.pixmap(QSize(side, side), 1.0).toImage()); };
    QCOMPARE(at(48), argb(small));
    QCOMPARE(at(256), argb(large));
    QCOMPARE(at(400), argb(large)); // larger than any file: the largest as it is
    // 16 is covered by the 48 pixel file, so that is the one reduced.
    QCOMPARE(at(16), argb(small.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // 100 exceeds 48, so the 256 pixel file is reduced instead of the small one being enlarged.
    QCOMPARE(at(100), argb(large.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // actualSize must promise what pixmap delivers, including 256 for a request of 400.
    for (int side : {16, 48, 100, 256, 400})
        QCOMPARE(icon.actualSize(QSize(side, side)), at(side).size());
    // The square shape is kept, so the shorter side decides.
    QCOMPARE(icon.actualSize(QSize(100, 50)), QSize(50, 50));
    QVERIFY(icon.pixmap(QSize(48, 48), 1.0, QIcon::Disabled).toImage() != icon.pixmap(QSize(48, 48), 1.0).toImage());
}

void TestWindow::englishWindowKeepsItsLayout()
{
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/zelqor_en.qm")));
    // Installed before the fixture is built, because the window takes its captions while being
    // constructed. The window from init already exists by then.
    QCoreApplication::installTranslator(&english);
    WindowFixture w;
    // Removed straight away so later tests see the original language; the checks below require w
    // to keep its English text.
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(w.window->windowTitle(),
             QStringLiteral("Special experiment: measuring the Zelqor illusion (method of adjustment)"));
    QCOMPARE(w.get<QLabel>("Label26")->text(), QStringLiteral("Test stimulus"));
    QCOMPARE(w.get<QPushButton>("Button1")->text(), QStringLiteral("Next trial"));

    // Every caption fits its text, inside the window, over no other visible control; every
    // button's text fits the button.
    const QRect window(QPoint(0, 0), w.window->size());
    QList<QWidget *> visible;
    for (QWidget *child : w.window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(w.window.get()))
            visible << child;
    for (QLabel *label : w.window->findChildren<QLabel *>()) {
        const QFontMetrics metrics(label->font());
        QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()), qPrintable(label->objectName()));
        QVERIFY2(window.contains(label->geometry()), qPrintable(label->objectName()));
        // Uses the width of the text, not of the label: a label's empty right end may reach over a
        // neighbour, its words may not.
        const QRect inked(label->pos(), QSize(metrics.horizontalAdvance(label->text()), label->height()));
        for (QWidget *other : std::as_const(visible))
            if (other != label)
                QVERIFY2(!inked.intersects(other->geometry()),
                         qPrintable(label->objectName() + " overlaps " + other->objectName()));
    }
    for (QPushButton *button : w.window->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(w.window.get()))
            continue;
        // The ampersand marks the mnemonic and takes up no width when drawn, so it is not
        // measured.
        const int text = QFontMetrics(button->font()).horizontalAdvance(QString(button->text()).remove(u'&'));
        // Leaves room for an icon and 8 pixels of margin, whether or not the button has an icon.
        // With a 16 pixel icon size, a button 153 wide can hold text up to 129.
        QVERIFY2(text + button->iconSize().width() + 8 <= button->width(), qPrintable(button->objectName()));
    }
}

// Supplies main() with a QApplication. The moc output is included after it because a Q_OBJECT
// class defined in a .cpp file needs its meta-object code in the same unit.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
