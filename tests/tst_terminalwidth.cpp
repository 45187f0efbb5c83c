// The columns a text takes on a terminal, character by character from Unicode's East Asian Width
// (W and F take two) and general categories (combining marks take none), and the summary's text
// table padded by them. The widths expected are the characters' properties in Unicode 14.0;
// glibc's wcwidth gives the same for every assigned character but the hexagrams and the circled
// numbers on black squares (U+4DC0 and U+3248 on, wide there) and the line separators.
#include "analysis/summarytable.h"
#include "common/terminalwidth.h"

#include <QTest>

class TestTerminalWidth : public QObject
{
    Q_OBJECT
private slots:
    void character_data();
    void character();
    void text_data();
    void text();
    void tableAlignsByWidth();
};

void TestTerminalWidth::character_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<int>("width");
    const struct
    {
        const char *name;
        char32_t c;
        int width;
    } rows[] = {
        {"ASCII letter (Na)", U'A', 1},
        {"space", U' ', 1},
        {"control shown as ? (Cc)", 0x0007, 1},
        {"Latin-1 e acute (A, narrow here)", 0x00E9, 1},
        {"soft hyphen shows as a hyphen", 0x00AD, 1},
        {"combining acute accent (Mn)", 0x0301, 0},
        {"combining enclosing circle (Me)", 0x20DD, 0},
        {"devanagari sign virama (Mn)", 0x094D, 0},
        {"zero width joiner (Cf)", 0x200D, 0},
        {"byte order mark (Cf)", 0xFEFF, 0},
        {"Greek alpha (A, narrow here)", 0x03B1, 1},
        {"Cyrillic a (A, narrow here)", 0x0430, 1},
        {"Hangul choseong kiyeok, first wide (W)", 0x1100, 2},
        {"Hangul choseong filler, last wide (W)", 0x115F, 2},
        {"Hangul jungseong a joins the syllable", 0x1161, 0},
        {"Hangul jongseong kiyeok joins the syllable", 0x11A8, 0},
        {"Hangul jungseong o-yeo of jamo extended B joins the syllable", 0xD7B0, 0},
        {"Arabic number sign shows (Cf, prepended mark)", 0x0600, 1},
        {"watch (W)", 0x231A, 2},
        {"CJK radical repeat, first of the block (W)", 0x2E80, 2},
        {"ideographic space (F)", 0x3000, 2},
        {"ideographic full stop (W)", 0x3002, 2},
        {"hiragana a (W)", 0x3042, 2},
        {"katakana a (W)", 0x30A2, 2},
        {"kanji for mountain (W)", 0x5C71, 2},
        {"CJK unified ideograph, last of the block (W)", 0x9FFF, 2},
        {"CJK extension A, last (W)", 0x4DBF, 2},
        {"hexagram for the creative, after extension A (N)", 0x4DC0, 1},
        {"yi syllable it (W)", 0xA000, 2},
        {"hangul syllable ga (W)", 0xAC00, 2},
        {"hangul syllable hih, last (W)", 0xD7A3, 2},
        {"private use (A, narrow here)", 0xE000, 1},
        {"CJK compatibility ideograph (W)", 0xF900, 2},
        {"fullwidth exclamation mark, first fullwidth form (F)", 0xFF01, 2},
        {"fullwidth digit one (F)", 0xFF11, 2},
        {"fullwidth white parenthesis, last fullwidth form (F)", 0xFF60, 2},
        {"halfwidth ideographic full stop (H)", 0xFF61, 1},
        {"halfwidth katakana a (H)", 0xFF71, 1},
        {"fullwidth cent sign (F)", 0xFFE0, 2},
        {"halfwidth forms light vertical (H)", 0xFFE8, 1},
        {"mahjong tile red dragon (W)", 0x1F004, 2},
        {"grinning face (W)", 0x1F600, 2},
        {"black right-pointing triangle (A, narrow here)", 0x25B6, 1},
        {"CJK extension B, first (W)", 0x20000, 2},
        {"plane 3, unassigned (W by default)", 0x3FFFD, 2},
        {"plane 4, unassigned (N)", 0x40000, 1},
        {"combining mark in plane 14, variation selector 17 (Mn)", 0xE0100, 0},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << uint(row.c) << row.width;
}

void TestTerminalWidth::character()
{
    QFETCH(uint, codePoint);
    QFETCH(int, width);
    QCOMPARE(terminalWidth(char32_t(codePoint)), width);
}

void TestTerminalWidth::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ASCII") << QStringLiteral("P01") << 3;
    QTest::newRow("kana and kanji") << QStringLiteral("山田さん") << 8;
    QTest::newRow("halfwidth katakana") << QStringLiteral("ｶﾀｶﾅ") << 4;
    QTest::newRow("e and a combining diaeresis") << QStringLiteral("Zoe\u0308") << 3;
    QTest::newRow("Hangul syllable ga from conjoining jamo") << QStringLiteral("\u1100\u1161") << 2;
    QTest::newRow("emoji as a surrogate pair") << QStringLiteral("a\U0001F600b") << 4;
    QTest::newRow("CJK extension B as a surrogate pair") << QStringLiteral("\U00020000") << 2;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << 1;
    QTest::newRow("lone low surrogate then kana") << (QString(QChar(0xDE00)) + QStringLiteral("あ")) << 3;
    QTest::newRow("high surrogate at the end") << (QStringLiteral("あ") + QChar(0xD83D)) << 3;
}

void TestTerminalWidth::text()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QCOMPARE(terminalWidth(text), width);
}

// Each name is padded to the widest's columns, so that the numbers after it line up on a
// terminal: the participant column is as wide as 山田花子さん (12 columns), the header's 11
// letters get one space.
void TestTerminalWidth::tableAlignsByWidth()
{
    SummaryTable table;
    table.columns = QStringList{"participant", "n"};
    table.textColumns = {true, false};
    table.rows = {{"山田花子さん", "1"}, {"ｶﾀｶﾅ", "2"}, {"Ａ１", "3"}, {"Zoe\u0308", "4"}, {"\U0001F600", "5"}};
    const QString expected = QStringLiteral("participant   n\n"
                                            "山田花子さん  1\n"
                                            "ｶﾀｶﾅ          2\n"
                                            "Ａ１          3\n"
                                            "Zoe\u0308           4\n"
                                            "\U0001F600            5\n");
    QCOMPARE(tableText(table), expected);
}

QTEST_GUILESS_MAIN(TestTerminalWidth)
#include "tst_terminalwidth.moc"
