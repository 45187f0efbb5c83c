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
    int of(const QFont &font, const QString &text) { return metrics(font).horizontalAdvance(text); }
    // The box a line of text needs, drawn from its top-left corner, to hold its advance and its
    // ink, descenders and all; `overhang` is how far the ink reaches left of the corner.
    struct Box
    {
        int overhang = 0;
        int width = 0; // from the corner
        int height = 0;
    };
    Box inkBox(const QFont &font, const QString &text);

private:
    const QFontMetrics &metrics(const QFont &font);

    std::vector<std::pair<QFont, QFontMetrics>> m_metrics;
};

// Widens the label to its text, never narrows it.
void fitWidthToText(QLabel *label, TextWidths &widths);
// Widens the label to its text and makes it tall enough for its ink, descenders and all (a
// caption of one line, drawn from the label's top); never narrows or lowers it. Ink that reaches
// left of the text's start is taken in by an indent, the label moved left and up by as much, so
// that the text stays where it was.
void fitToText(QLabel *label, TextWidths &widths);
