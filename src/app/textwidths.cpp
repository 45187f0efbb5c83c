/*
 * Measures label text through a cache of font metrics and enlarges labels to hold it; both fitting
 * functions use the cache they are passed.
 */
#include "textwidths.h"

#include <QLabel>

#include <algorithm>

const QFontMetrics &TextWidths::metrics(const QFont &font)
{
    auto it = std::find_if(m_metrics.begin(), m_metrics.end(), [&font](const auto &m) { return m.first == font; });
    if (it == m_metrics.end())
        it = m_metrics.insert(m_metrics.end(), {font, QFontMetrics(font)});
    // The reference points into the vector, so a call with a new font can invalidate it: finish
    // with one font's metrics before asking for another's.
    return it->second;
}

TextWidths::Box TextWidths::inkBox(const QFont &font, const QString &text)
{
    const QFontMetrics &m = metrics(font);
    const QRect ink = m.tightBoundingRect(text);
    Box box;
    box.overhang = std::max(0, -ink.left());
    box.width = std::max(m.horizontalAdvance(text), ink.right() + 1);
    // The ink's bottom is counted from the baseline: an ascent of 15 and a bottom of 3 need 15 + 3
    // + 1 = 19 rows.
    box.height = std::max(m.ascent() + ink.bottom() + 1, 0);
    return box;
}

void fitWidthToText(QLabel *label, TextWidths &widths)
{
    label->resize(std::max(label->width(), widths.of(label->font(), label->text())), label->height());
}

void fitToText(QLabel *label, TextWidths &widths)
{
    const TextWidths::Box box = widths.inkBox(label->font(), label->text());
    // A label's indent moves a text aligned to its top-left corner right and down alike.
    if (box.overhang > 0) {
        label->setIndent(box.overhang);
        label->move(label->pos() - QPoint(box.overhang, box.overhang));
    }
    label->resize(std::max(label->width(), box.overhang + box.width),
                  std::max(label->height(), box.overhang + box.height));
}
