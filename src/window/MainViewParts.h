#pragma once
// Small pieces the main view's files share: menu symbols, emptying a box of views and letting go
// of a long list after the event loop has turned.
#include <QIcon>
#include <QString>
#include <QTimer>

class QLayout;

namespace MainViewParts {

// A 16-point symbol for a menu item, in the text colour of the dark look; empty for an unknown name.
QIcon symbolIcon(const QString& name);
// Empties a box of views. Each view is hidden at once but deleted later: a chip may be the one whose
// click led here.
void clearLater(QLayout* box);
// Keeps `value` until the event loop next turns (while `context` lives): letting go of ten thousand
// rows, each holding its snapshot, is work a keystroke need not wait for.
template <class T> void releaseLater(QObject* context, T value)
{
    QTimer::singleShot(0, context, [held = std::move(value)] {});
}

} // namespace MainViewParts
