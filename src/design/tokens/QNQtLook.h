#pragma once
// Qt's own widgets (menus, the menu bar, message boxes, file dialogs) paint with a QPalette, not
// with the kit's tokens, so over a dark door they came out light. These give them the palette of
// the appearance they are shown under.
#include "design/tokens/QNColor.h"

#include <QPalette>

class QScrollBar;
class QWidget;

namespace QN {

// A palette for Qt's own widgets from the kit's tokens under `look`.
QPalette qtPalette(QNLook look);

// A small raised panel's palette under its current look: the raised fill behind the main ink, and
// the second ink on its `detail` line.
void paintRaisedPanel(QWidget* panel, QWidget* detail);

// The kit's one scroll bar: a thin rounded handle in the look's faint ink over a clear track.
QString scrollBarStyle(QNLook look);
// Gives `bar` that style now and whenever its look changes.
void styleScrollBar(QScrollBar* bar);

// Installs, once, an application-wide filter that gives each of Qt's own menus, menu bars, standard
// dialogs, language boxes and check boxes the palette of its effective look, and each scroll bar
// without a style of its own the kit's, when it shows and whenever that look changes.
void followLooksInQtWidgets();

} // namespace QN
