#include "visibletext.h"

#include <QTextBoundaryFinder>

namespace {

// The character at `k` and how many UTF-16 units it takes; a lone surrogate (never in text read
// as UTF-8) is its own value, which isHidden() takes for hidden.
char32_t codePointAt(QStringView text, qsizetype k, qsizetype *units)
{
    const char16_t c = text[k].unicode();
    if (QChar::isHighSurrogate(c) && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[k + 1].unicode());
    }
    *units = 1;
    return c;
}

// Shown escaped: controls (Cc), format characters (Cf: invisible by definition), the two
// separators, which end a line as a line feed does, and lone surrogates.
bool isHidden(char32_t c)
{
    if (QChar::isSurrogate(c))
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString hex(char32_t c, int digits)
{
    return QStringLiteral("%1").arg(uint(c), digits, 16, QChar(u'0')).toUpper();
}

QString escape(char32_t c)
{
    if (c < 0x100)
        return QStringLiteral("\\x") + hex(c, 2);
    if (c < 0x10000)
        return QStringLiteral("\\u") + hex(c, 4);
    return QStringLiteral("\\U") + hex(c, 8);
}

} // namespace

QString visibleText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype k = 0, units = 0; k < text.size(); k += units) {
        const char32_t c = codePointAt(text, k, &units);
        if (isHidden(c))
            out += escape(c);
        else
            out += text.mid(k, units);
    }
    return out;
}

qsizetype visibleLength(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString nameLookalikeProblem(QStringView name)
{
    for (qsizetype k = 0, units = 0; k < name.size(); k += units) {
        const char32_t c = codePointAt(name, k, &units);
        if (QChar::category(c) == QChar::Other_Control)
            return QStringLiteral("holds a control character");
        if (isHidden(c))
            return QStringLiteral("holds an invisible character (%1)").arg(escape(c));
    }
    if (!name.isEmpty() && (QChar::isSpace(name.front().unicode()) || QChar::isSpace(name.back().unicode())))
        return QStringLiteral("begins or ends with a space");
    // An accent typed apart from its letter prints as the letter that has it, and would be
    // another name: only the composed form (NFC) is taken.
    const QString text = name.toString();
    if (text.normalized(QString::NormalizationForm_C) != text)
        return QStringLiteral("is not in Unicode's composed form (NFC): an accent stands apart from its letter");
    return {};
}
