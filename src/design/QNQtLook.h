#pragma once
// Qt's own widgets (menus, the menu bar, message boxes, file dialogs) paint with a QPalette, not
// with the kit's tokens, so over a dark door they came out light. These give them the palette of
// the appearance they are shown under.
#include "design/QNColor.h"

#include <QPalette>

namespace QN {

// A palette for Qt's own widgets from the kit's tokens under `look`.
QPalette qtPalette(QNLook look);

// Installs, once, an application-wide filter that gives each of Qt's own menus, menu bars and
// standard dialogs the palette of its effective look when it shows and whenever that look changes.
void followLooksInQtWidgets();

} // namespace QN
