// Labels size themselves to their text: the design's widths fit its own font, and a wider
// substitute must not cut captions off.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <utility>
#include <vector>

class QLabel;

// One QFontMetrics per font serves every label that uses it (a size hint per label costs far
// more at start-up).
class TextWidths
{
public:
    int of(const QFont &font, const QString &text);

private:
    std::vector<std::pair<QFont, QFontMetrics>> m_metrics;
};

// Widens the label to its text, never narrows it.
void fitWidthToText(QLabel *label, TextWidths &widths);
