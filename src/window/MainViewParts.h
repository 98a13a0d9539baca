#pragma once
// Small pieces the main view's files share: menu symbols and emptying a box of views.
#include <QIcon>
#include <QString>

class QLayout;

namespace MainViewParts {

// A 16-point symbol for a menu item, in the text colour of the dark look; empty for an unknown name.
QIcon symbolIcon(const QString& name);
// Empties a box of views. Each view is hidden at once but deleted later: a chip may be the one whose
// click led here.
void clearLater(QLayout* box);

} // namespace MainViewParts
