#pragma once
// Default tooltips: every button, pop-up button (combo box) and image view of the application
// that has no tooltip gets one from what it already says about itself (its accessible name, its
// title, its image's description); buttons and initial tiles without an accessible name get the
// same words as their name, so that screen readers and the tooltip agree. Once started it
// revisits each window 0.3 seconds after the window updates, so views built later are covered.
// Main thread only.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace Tooltips {

// Watches every window's updates from now on. Each call adds one more watcher.
void start();
// A window: its content, then each sheet on it (window-modal child windows), and theirs.
void fillWindow(QWidget* window);
// One view and everything under it, depth first, the view before its subviews. Child windows are
// not subviews; a window is filled as by fillWindow.
void fill(QWidget* view);
// The default words of one view, or none.
std::optional<QString> words(QWidget* view);
// One line for each visible button under the view (the view included) that still has no tooltip:
// "<Class> title='<title>' image=<description|unnamed|none>". A kit button's image is its symbol;
// another button with an icon names it through the property "qnImageDescription".
QStringList missing(QWidget* view);
// The sheets attached to a window.
QList<QWidget*> sheets(QWidget* window);
// How many delayed fills have run since start (tests watch the folding of updates).
int fillCount();

} // namespace Tooltips
