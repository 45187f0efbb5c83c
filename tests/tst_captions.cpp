// Every caption reads whole: each text of the window (with and without a design and its notice),
// the calibration display and a study's start dialog, in both languages, lies with its ink
// (descenders included) inside its control's box and its window, and a wrapped text never parts a
// key from what it does ("Enter: accept"). CTest runs it at scale 1 and 2.
#include "app/calibrationdisplay.h"
#include "app/startdialog.h"
#include "apptesting.h"
#include "record/results.h"
#include "session/study.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTranslator>

#include <memory>

namespace {

// A line of a caption as its control draws it: its text and the top-left corner of its line box.
struct DrawnLine
{
    QString text;
    QPoint at;
};

QString withoutMnemonic(QString text)
{
    // "&&" is a literal ampersand; any other "&" marks the shortcut's letter.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// The lines of `text` laid out in `box` as QPainter::drawText lays them out, with word wrap
// where `wrap` (a line break given in the text always breaks).
QList<DrawnLine> layOut(const QFont &font, const QString &text, const QRect &box, Qt::Alignment alignment, bool wrap)
{
    const QFontMetrics metrics(font);
    QList<DrawnLine> lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            lines << DrawnLine{paragraph.mid(line.textStart(), line.textLength()), {}};
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines << DrawnLine{QString(), {}};
    }
    const int blockHeight = metrics.lineSpacing() * int(lines.size() - 1) + metrics.height();
    int top = box.top();
    if (alignment & Qt::AlignVCenter)
        top = box.top() + (box.height() - blockHeight) / 2;
    else if (alignment & Qt::AlignBottom)
        top = box.bottom() + 1 - blockHeight;
    for (DrawnLine &line : lines) {
        const int width = metrics.horizontalAdvance(line.text.trimmed());
        int left = box.left();
        if (alignment & Qt::AlignHCenter)
            left = box.left() + (box.width() - width) / 2;
        else if (alignment & Qt::AlignRight)
            left = box.right() + 1 - width;
        line.at = QPoint(left, top);
        top += metrics.lineSpacing();
    }
    return lines;
}

// A caption to hold to its box: the control, its text's lines and the box they must keep to.
struct Caption
{
    QWidget *widget = nullptr;
    QFont font;
    QList<DrawnLine> lines;
    QRect box; // in the widget's coordinates
};

QList<Caption> captionsOf(QWidget *top)
{
    QList<Caption> captions;
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    for (QWidget *w : std::as_const(widgets)) {
        if (!w->isVisibleTo(top) && w != top)
            continue;
        Caption c{w, w->font(), {}, {}};
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            const QString text = label->buddy() ? withoutMnemonic(label->text()) : label->text();
            // The text is laid out inside the margin and the indent, as QLabel does; its ink
            // must keep to the contents.
            c.box = label->contentsRect();
            const int margin = label->margin();
            QRect area = c.box.adjusted(margin, margin, -margin, -margin);
            int indent = label->indent();
            if (indent < 0 && label->frameWidth() > 0)
                indent = QFontMetrics(label->font()).horizontalAdvance(u'x') / 2 - margin;
            const Qt::Alignment alignment = label->alignment();
            if (indent > 0) {
                area.adjust(alignment & Qt::AlignLeft ? indent : 0, alignment & Qt::AlignTop ? indent : 0,
                            alignment & Qt::AlignRight ? -indent : 0, alignment & Qt::AlignBottom ? -indent : 0);
            }
            c.lines = layOut(label->font(), text, area, alignment, label->wordWrap());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            QStyle::SubElement element = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox *>(button))
                element = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton *>(button))
                element = QStyle::SE_RadioButtonContents;
            c.box = button->style()->subElementRect(element, &option, button);
            // A push button's icon stands beside its text, inside the same contents.
            if (!button->icon().isNull() && element == QStyle::SE_PushButtonContents) {
                const QFontMetrics metrics(button->font());
                const int text = metrics.horizontalAdvance(withoutMnemonic(button->text()));
                const int needed = text + button->iconSize().width() + 4;
                const int left = c.box.left() + (c.box.width() - needed) / 2 + button->iconSize().width() + 4;
                c.box.setLeft(std::max(c.box.left(), left));
            }
            const Qt::Alignment alignment =
                element == QStyle::SE_PushButtonContents ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
            c.lines = layOut(button->font(), withoutMnemonic(button->text()), c.box, alignment, false);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            if (group->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            c.box = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            c.lines =
                layOut(group->font(), withoutMnemonic(group->title()), c.box, Qt::AlignLeft | Qt::AlignVCenter, false);
        } else {
            continue;
        }
        captions << c;
    }
    return captions;
}

// Where the captions' ink leaves its box or its window, or a wrapped line parts a key from its
// word; one line for each, naming the control.
QStringList clippedCaptions(QWidget *top)
{
    static const QRegularExpression keyPhrase(QStringLiteral("[A-Za-z↑↓←→]+:\\s+\\S+"));
    QStringList faults;
    const QRect window(QPoint(0, 0), top->size());
    for (const Caption &c : captionsOf(top)) {
        const QFontMetrics metrics(c.font);
        QString whole;
        QList<int> lineStarts;
        for (const DrawnLine &line : c.lines) {
            lineStarts << int(whole.size());
            whole += line.text;
            if (line.text.trimmed().isEmpty())
                continue;
            const QRect ink = metrics.tightBoundingRect(line.text).translated(line.at + QPoint(0, metrics.ascent()));
            const QRect advance(line.at, QSize(metrics.horizontalAdvance(line.text.trimmed()), metrics.height()));
            const QString where = QStringLiteral("%1 '%2'").arg(c.widget->objectName(), line.text.left(40)) +
                                  QStringLiteral(" (ink %1,%2 %3x%4 in box %5,%6 %7x%8)")
                                      .arg(ink.x())
                                      .arg(ink.y())
                                      .arg(ink.width())
                                      .arg(ink.height())
                                      .arg(c.box.x())
                                      .arg(c.box.y())
                                      .arg(c.box.width())
                                      .arg(c.box.height());
            if (!c.box.contains(ink) || advance.width() > c.box.width())
                faults << where;
            else if (!window.contains(QRect(c.widget->mapTo(top, ink.topLeft()), ink.size())))
                faults << where + QStringLiteral(" past the window's edge");
        }
        // Every key and what it does on one line.
        for (auto m = keyPhrase.globalMatch(whole); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            for (int start : std::as_const(lineStarts))
                if (start > match.capturedStart() && start < match.capturedEnd())
                    faults << QStringLiteral("%1 '%2' is parted at a line's end")
                                  .arg(c.widget->objectName(), match.captured());
        }
    }
    return faults;
}

// The controls of the design's Japanese window whose boxes the design made too low for their ink:
// the units' "pixels", whose p loses the tail of its descender. The window without options stays
// the design's pixel for pixel, so they keep their boxes in Japanese; in English nothing may clip.
QStringList designClipped(const QString &language)
{
    if (language == u"en")
        return {};
    return {"Label19", "Label25", "Label31", "Label4"}; // sorted, as clippedControls() gives them
}

QStringList clippedControls(const QStringList &faults)
{
    QStringList names;
    for (const QString &fault : faults)
        names << fault.section(u' ', 0, 0);
    names.removeDuplicates();
    names.sort();
    return names;
}

// The English translation installed for as long as it lives, or nothing for Japanese.
class Language
{
public:
    explicit Language(const QString &language)
    {
        if (language == u"en") {
            m_ok = m_english.load(QStringLiteral(":/i18n/zelqor_en.qm"));
            QCoreApplication::installTranslator(&m_english);
        }
    }
    ~Language() { QCoreApplication::removeTranslator(&m_english); }
    bool ok() const { return m_ok; }

private:
    QTranslator m_english;
    bool m_ok = true;
};

void addLanguageRows(const char *what, const QStringList &kinds)
{
    for (const char *language : {"ja", "en"})
        for (const QString &kind : kinds)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2, %3").arg(QLatin1String(what), kind, QLatin1String(language))))
                << QString::fromLatin1(language) << kind;
}

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT
private slots:
    void window_data();
    void window();
    void calibrationDisplay_data();
    void calibrationDisplay();
    void startDialog_data();
    void startDialog();
    void sessionEndByCount_data();
    void sessionEndByCount();
};

void TestCaptions::window_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    addLanguageRows("window", {"no options", "recording", "long file name", "design, practice", "design",
                               "long condition and file names"});
}

void TestCaptions::window()
{
    QFETCH(QString, language);
    QFETCH(QString, kind);
    const Language installed(language);
    QVERIFY(installed.ok());

    QTemporaryDir dir;
    QString fileName = QStringLiteral("P01_1_20261216-035737.csv");
    if (kind == u"long file name" || kind.startsWith(u"long condition"))
        fileName = QString(70, u'被') + QStringLiteral("_1_20261216-035737.csv");
    QString condition = QStringLiteral("i120");
    if (kind.startsWith(u"long condition"))
        condition = QString(64, u'条');
    ResultsFile file;
    QString error;
    SessionSetup setup;
    if (kind != u"no options") {
        QVERIFY2(file.open(dir.filePath(fileName), &error), qPrintable(error));
        setup.results = &file;
    }
    if (kind.contains(u"design") || kind.contains(u"condition")) {
        Design design;
        design.conditions = {Condition{condition, 30, 120, 10, 60, 2, false},
                             Condition{"i60", 30, 60, 10, 60, 1, false}};
        design.practice = kind.contains(u"practice") ? 2 : 0;
        setup.design = design;
    }
    WindowFixture w({0, 0, 0}, std::move(setup));

    const QStringList faults = clippedCaptions(w.window.get());
    QVERIFY2(clippedControls(faults) == designClipped(language), qPrintable(faults.join(u'\n')));
    for (const QString &fault : faults) // the design's own clipping: only the descender's tail
        QVERIFY2(fault.contains(QStringLiteral("'pixels'")), qPrintable(fault));

    // The notice names the condition, the trial and the file whole, or, past its whole width,
    // what the middle of a name leaves of it.
    auto *notice = w.get<QLabel>("Label32");
    const QString text = notice->text();
    const QFontMetrics metrics(notice->font());
    const int room = w.window->width() - notice->x() - 4;
    for (const QString &line : text.split(u'\n'))
        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
    if (kind == u"recording" || kind.startsWith(u"design"))
        QVERIFY2(text.contains(fileName), qPrintable(text));
    if (kind.startsWith(u"long")) {
        QVERIFY2(text.contains(u'…') && text.endsWith(QStringLiteral("035737.csv")), qPrintable(text));
        QVERIFY2(text.contains(fileName.left(5)), qPrintable(text));
    }
    if (kind == u"design, practice")
        QVERIFY2(text.startsWith(language == u"en" ? QStringLiteral("Practice · i") : QStringLiteral("練習 · i")) &&
                     text.contains(QStringLiteral(" · 1/5")),
                 qPrintable(text));
    if (kind == u"design")
        QVERIFY2(text.startsWith(language == u"en" ? QStringLiteral("Condition i") : QStringLiteral("条件 i")) &&
                     text.contains(QStringLiteral(" · 1/3")),
                 qPrintable(text));
    // The window holds the notice, and without options it is the design's size.
    QVERIFY(notice->geometry().bottom() < w.window->height());
    if (kind == u"no options" || (kind == u"recording" && language == u"ja"))
        QCOMPARE(w.window->size(), QSize(1008, 698));
}

void TestCaptions::calibrationDisplay_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    addLanguageRows("calibration", {"1100x760", "800x600", "640x480", "1920x1080"});
}

void TestCaptions::calibrationDisplay()
{
    QFETCH(QString, language);
    QFETCH(QString, kind);
    const Language installed(language);
    QVERIFY(installed.ok());
    const QStringList size = kind.split(u'x');
    CalibrationDisplay display(320);
    display.resize(size[0].toInt(), size[1].toInt());
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    QVERIFY(display.findChild<QLabel *>("Keys"));
    const QStringList faults = clippedCaptions(&display);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestCaptions::startDialog_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    addLanguageRows("start dialog", {"new participant", "returning participant"});
}

void TestCaptions::startDialog()
{
    QFETCH(QString, language);
    QFETCH(QString, kind);
    const Language installed(language);
    QVERIFY(installed.ok());
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QVERIFY(folder.mkpath(QStringLiteral("data")));
    QVERIFY(writeFileBytes(folder.filePath("design.csv"), "condition,test_side,inducing_side,start_1,start_2,repeats\n"
                                                          "near,30,60,10,60,1\nfar,30,120,10,60,1\n"));
    QVERIFY(writeFileBytes(folder.filePath("study.ini"),
                           "name = Surround size, example\ndesign = design.csv\nblocks = 2\n"
                           "display = observer\ncounterbalance = test_position, start_order\n"));
    StudyFile study;
    QString error;
    QVERIFY2(readStudyFile(folder.filePath("study.ini"), &study, &error), qPrintable(error));
    StartDialog dialog(study, 4);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (kind == u"returning participant")
        QTest::keyClicks(dialog.findChild<QLineEdit *>("participantEdit"), QStringLiteral("P01"));
    QCoreApplication::sendPostedEvents(); // the layout's answer to the new texts
    const QStringList faults = clippedCaptions(&dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestCaptions::sessionEndByCount_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("trials");
    QTest::addColumn<QString>("text");
    QTest::newRow("one, ja") << "ja" << 1 << "1 試行が終わりました";
    QTest::newRow("two, ja") << "ja" << 2 << "2 試行とも終わりました";
    QTest::newRow("ten, ja") << "ja" << 10 << "全 10 試行が終わりました";
    QTest::newRow("one, en") << "en" << 1 << "The trial is done";
    QTest::newRow("two, en") << "en" << 2 << "Both trials are done";
    QTest::newRow("three, en") << "en" << 3 << "All 3 trials are done";
    QTest::newRow("ten, en") << "en" << 10 << "All 10 trials are done";
}

void TestCaptions::sessionEndByCount()
{
    QFETCH(QString, language);
    QFETCH(int, trials);
    QFETCH(QString, text);
    const Language installed(language);
    QVERIFY(installed.ok());
    // The window's closing box says it, after the planned trials.
    SessionSetup setup;
    setup.trials = trials;
    WindowFixture w(QList<int>(trials, 0), std::move(setup));
    for (int k = 1; k <= trials; ++k) {
        w.script->nowMs = 1000 * k;
        w.get<QPushButton>("Button1")->click();
    }
    QCOMPARE(w.script->informationTexts, QStringList{text});
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
