#include "textwidths.h"

#include <QLabel>

#include <algorithm>

int TextWidths::of(const QFont &font, const QString &text)
{
    auto it = std::find_if(m_metrics.begin(), m_metrics.end(), [&font](const auto &m) { return m.first == font; });
    if (it == m_metrics.end())
        it = m_metrics.insert(m_metrics.end(), {font, QFontMetrics(font)});
    return it->second.horizontalAdvance(text);
}

void fitWidthToText(QLabel *label, TextWidths &widths)
{
    label->resize(std::max(label->width(), widths.of(label->font(), label->text())), label->height());
}
