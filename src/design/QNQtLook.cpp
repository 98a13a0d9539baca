/*
 * Translates the kit's colour tokens into a QPalette and keeps Qt's own menus and dialogs dressed
 * in it. A filter on the application object sees events before the widgets they are meant for.
 * When one of Qt's own widgets is shown or told of a look change, the filter builds a fresh
 * palette for that widget's effective look.
 */
#include "design/QNQtLook.h"

#include "design/QNKitView.h"

#include <QApplication>
#include <QDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>

namespace QN {

QPalette qtPalette(QNLook look)
{
    const auto c = [look](const QNColor& token) { return token.resolve(look); };
    QPalette pal;
    pal.setColor(QPalette::Window, c(panel()));
    pal.setColor(QPalette::WindowText, c(text()));
    pal.setColor(QPalette::Base, c(surface()));
    pal.setColor(QPalette::AlternateBase, c(panel2()));
    pal.setColor(QPalette::Text, c(text()));
    pal.setColor(QPalette::PlaceholderText, c(text3()));
    pal.setColor(QPalette::Button, c(raised()));
    pal.setColor(QPalette::ButtonText, c(text()));
    pal.setColor(QPalette::BrightText, c(onAccent()));
    pal.setColor(QPalette::Highlight, c(accent()));
    pal.setColor(QPalette::HighlightedText, c(onAccent()));
    pal.setColor(QPalette::ToolTipBase, c(raised()));
    pal.setColor(QPalette::ToolTipText, c(text()));
    pal.setColor(QPalette::Link, c(accentText()));
    pal.setColor(QPalette::LinkVisited, c(accentText()));
    // The frames Qt's styles draw from these: opaque, as the style blends them itself.
    const QColor ground = c(panel());
    const QColor edge = c(line2());
    // Each channel moves from the panel towards the edge by the edge's alpha: 0.2 under an edge of
    // 1.0 at alpha 0.1 gives 0.2 + 0.8 * 0.1 = 0.28.
    const QColor line = QColor::fromRgbF(ground.redF() + (edge.redF() - ground.redF()) * edge.alphaF(),
        ground.greenF() + (edge.greenF() - ground.greenF()) * edge.alphaF(),
        ground.blueF() + (edge.blueF() - ground.blueF()) * edge.alphaF());
    pal.setColor(QPalette::Light, look == QNLook::dark ? ground.lighter(130) : Qt::white);
    pal.setColor(QPalette::Midlight, look == QNLook::dark ? ground.lighter(115) : ground.darker(105));
    pal.setColor(QPalette::Mid, line);
    pal.setColor(QPalette::Dark, line.darker(120));
    pal.setColor(QPalette::Shadow, QColor(0, 0, 0, look == QNLook::dark ? 160 : 80));
    // The calls above name no colour group and so set all of them; these disabled colours must
    // come after, or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, c(text3()));
    }
    pal.setColor(QPalette::Disabled, QPalette::Highlight, c(fill()));
    return pal;
}

namespace {

// Subclasses match as well, since qobject_cast accepts derived classes; a plain QDialog does not.
bool isQtOwn(QWidget* widget)
{
    return qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget) || qobject_cast<QMessageBox*>(widget)
        || qobject_cast<QFileDialog*>(widget) || qobject_cast<QInputDialog*>(widget)
        || qobject_cast<QProgressDialog*>(widget) || qobject_cast<QErrorMessage*>(widget);
}

class QtLookFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show && e->type() != QNKit::lookChangedEvent())
            return false;
        // QWindow objects receive Show events too, and the static cast below holds only for
        // widgets.
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (isQtOwn(widget))
            widget->setPalette(qtPalette(effectiveLook(widget)));
        // False lets the event go on to the widget, which still has to handle it.
        return false;
    }
};

} // namespace

void followLooksInQtWidgets()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    // Set only once an application exists, so a call made too early does not block a later one.
    // The application owns the filter as its child.
    installed = true;
    qApp->installEventFilter(new QtLookFollower(qApp));
}

} // namespace QN
