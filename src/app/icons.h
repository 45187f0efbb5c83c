// The window's two pictures: the program's icon, set once the first frame is on screen and decoded
// only at the size that is asked for, and the close button's glyph, drawn by the program rather
// than looked up in the desktop's icon theme.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

class QWidget;

// The close button's glyph, a cross in a 16 x 16 design, drawn when a size is asked for, so that
// only the screen's own scale is ever drawn and no icon theme is searched.
QIcon closeGlyph();

// The glyph on a transparent ground, premultiplied ARGB32.
QImage drawnCloseGlyph(QSize size);

// The program's icon: each size decoded from the installed PNG that fits it, when first asked for.
// It lists the 48 pixel size alone, which is what the window gives the desktop.
QIcon programIcon();

// Sets the program's icon on the window; called once the first frame is on screen, since the icon
// is not part of it.
void setProgramIcon(QWidget *window);
