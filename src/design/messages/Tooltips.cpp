/*
 * Gives controls without a tooltip one made from their own name, title or image description. An
 * application-wide event filter notes windows that change and, after a short delay, walks each
 * one's widget tree, then the trees of its sheets. For each view the walk asks one function for
 * the default words and records on the view what it wrote, so that a later pass can update its own
 * tips and leave others alone. A separate read-only walk lists the buttons that still have no tip.
 */
#include "design/messages/Tooltips.h"

#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/display/QNImageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace Tooltips {

namespace {

// Windows with a fill already scheduled. The pointers serve only as keys and are not dereferenced,
// since a window may be destroyed before its timer fires.
QSet<QWidget*>& pending()
{
    static QSet<QWidget*> set;
    return set;
}

// Raised only when a delayed fill finds its window still alive; direct calls to fill or fillWindow
// do not count.
int s_fills = 0;

bool isImageView(const QWidget* view)
{
    if (view->property("qnImageView").toBool())
        return true;
    const auto* label = qobject_cast<const QLabel*>(view);
    return label && !label->pixmap().isNull();
}

QString imageDescription(const QWidget* view)
{
    if (const auto* image = qobject_cast<const QNImageView*>(view))
        return image->imageDescription();
    return view->property("qnImageDescription").toString();
}

// The description of a button's image: empty with no image (nullopt), or its text.
std::optional<QString> buttonImage(const QWidget* view)
{
    if (const auto* b = qobject_cast<const QNIconButton*>(view))
        return b->symbolImage() ? std::optional(b->symbolImage()->label) : std::nullopt;
    if (const auto* b = qobject_cast<const QNButton*>(view))
        return b->symbolImage() ? std::optional(b->symbolImage()->label) : std::nullopt;
    if (const auto* b = qobject_cast<const QAbstractButton*>(view)) {
        if (b->icon().isNull())
            return std::nullopt;
        // With the property unset this is an empty string, not nullopt, so an icon without a
        // description is reported as "unnamed" and not as "none".
        return b->property("qnImageDescription").toString();
    }
    if (const auto* c = qobject_cast<const QComboBox*>(view)) {
        if (c->currentIndex() < 0 || c->itemIcon(c->currentIndex()).isNull())
            return std::nullopt;
        return c->property("qnImageDescription").toString();
    }
    return std::nullopt;
}

// A button's title as the person reads it: the mnemonic marks of Qt's titles left out.
QString readable(QString title)
{
    // Doubled marks are parked as a control character while the single ones are removed, then come
    // back as one: "Save && &Quit" reads "Save & Quit".
    title.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    title.remove(QLatin1Char('&'));
    title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return title;
}

// The first candidate with more than white space in it, trimmed; nullopt when all are blank.
std::optional<QString> firstOf(std::initializer_list<QString> candidates)
{
    for (const QString& c : candidates) {
        const QString t = c.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return std::nullopt;
}

// Hidden as a view: a window that is not on screen yet still lists its controls, as its
// content is not hidden.
bool hiddenView(const QWidget* view)
{
    return !view->isWindow() && view->isHidden();
}

bool isHiddenUnder(const QWidget* view)
{
    // The climb ends at the nearest window, so a dialog is not counted as hidden because the
    // window that owns it is.
    for (const QWidget* w = view; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (hiddenView(w))
            return true;
    return false;
}

void listMissing(QWidget* view, QStringList& out)
{
    if (hiddenView(view))
        return;
    const bool isButton = qobject_cast<QAbstractButton*>(view) || qobject_cast<QComboBox*>(view);
    if (isButton && view->toolTip().isEmpty()) {
        QString title;
        if (auto* b = qobject_cast<QAbstractButton*>(view))
            title = b->text();
        else if (auto* c = qobject_cast<QComboBox*>(view))
            title = c->currentText();
        QString cls = QString::fromLatin1(view->metaObject()->className());
        // Drops the namespace: "A::B" becomes "B". Without a colon lastIndexOf gives -1, so mid(0)
        // keeps the whole name.
        cls = cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
        const auto image = buttonImage(view);
        const QString described = !image ? QStringLiteral("none")
            : image->isEmpty()           ? QStringLiteral("unnamed")
                                         : *image;
        out << cls + QStringLiteral(" title='") + title + QStringLiteral("' image=") + described;
    }
    for (QObject* child : view->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            listMissing(static_cast<QWidget*>(child), out);
}

// Folds the updates of windows into one fill each, 0.3 seconds after the first.
class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Setting a tooltip sends ToolTipChange, which is not among these events, so a fill does
        // not schedule the next one by the tips it writes.
        switch (e->type()) {
        case QEvent::UpdateRequest:
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::ChildAdded:
        case QEvent::Polish:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // Later events of a waiting window are dropped and do not restart its timer, so a window
        // that repaints without pause is still filled.
        if (!window || pending().contains(window))
            return false;
        pending().insert(window);
        QPointer<QWidget> guard(window);
        // The guard turns null if the window dies, but its entry must still leave the set: a new
        // window at the same address would otherwise never be scheduled.
        QWidget* key = window;
        QTimer::singleShot(300, this, [guard, key] {
            pending().remove(key);
            if (guard) {
                ++s_fills;
                fillWindow(guard);
            }
        });
        return false;
    }
};

} // namespace

void start()
{
    // Needs the application object to exist already; as its child, the watcher is deleted with it.
    qApp->installEventFilter(new Watcher(qApp));
}

QList<QWidget*> sheets(QWidget* window)
{
    QList<QWidget*> out;
    if (!window)
        return out;
    for (QObject* child : window->children())
        if (child->isWidgetType()) {
            auto* w = static_cast<QWidget*>(child);
            if (w->isWindow() && w->windowModality() == Qt::WindowModal)
                out << w;
        }
    return out;
}

namespace {

// The tip this fill gave a view, kept to tell it from one the view's own code set.
const char* const filledTip = "qnFilledTip";

void fillView(QWidget* view)
{
    // A tip this fill gave follows the view's words as they change (a button retitled after its
    // count); a tip of the view's own is left alone.
    const QVariant given = view->property(filledTip);
    // Once other code changes the tip, it no longer equals the recorded one and is not
    // overwritten.
    const bool ours = given.isValid() && view->toolTip() == given.toString();
    if (view->toolTip().isEmpty() || ours) {
        // A view that has no words now keeps whatever tip it has, even one from an earlier fill.
        if (const auto w = words(view)) {
            if (view->toolTip() != *w)
                view->setToolTip(*w);
            view->setProperty(filledTip, *w);
            // A titled button is named by its title, as it stands at each moment: a name copied
            // from it here would keep the title of the moment it was filled.
            const auto* button = qobject_cast<QAbstractButton*>(view);
            const bool titled = button && !readable(button->text()).trimmed().isEmpty();
            const bool named = qobject_cast<QAbstractButton*>(view) || qobject_cast<QComboBox*>(view)
                || view->inherits("InitialTile");
            if (named && !titled && view->accessibleName().trimmed().isEmpty())
                view->setAccessibleName(*w);
        }
    }
    for (QObject* child : view->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            fillView(static_cast<QWidget*>(child));
}

} // namespace

void fillWindow(QWidget* window)
{
    if (!window)
        return;
    fillView(window);
    for (QWidget* sheet : sheets(window))
        fillWindow(sheet);
}

void fill(QWidget* view)
{
    if (!view)
        return;
    if (view->isWindow())
        fillWindow(view);
    else
        fillView(view);
}

// The accessible name comes before the title or image description. A button with neither name nor
// title gets nothing, even if its image is described, and so turns up in missing().
std::optional<QString> words(QWidget* view)
{
    if (!view)
        return std::nullopt;
    if (auto* combo = qobject_cast<QComboBox*>(view)) {
        if (auto name = firstOf({combo->accessibleName()}))
            return name;
        if (combo->currentIndex() < 0)
            return std::nullopt;
        const QString title = combo->currentText().trimmed();
        if (title.isEmpty())
            return std::nullopt;
        // A combo box showing "Weekly" gets "Choose: Weekly" in English.
        return VaultL::t(QStringLiteral("Choose: "), QStringLiteral("اختر: ")) + title;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        return firstOf({button->accessibleName(), readable(button->text())});
    if (view->inherits("InitialTile"))
        return firstOf({view->accessibleName()});
    if (isImageView(view))
        return firstOf({view->accessibleName(), imageDescription(view)});
    return std::nullopt;
}

// Ancestors are checked here because listMissing looks only downward from the view it is given.
QStringList missing(QWidget* view)
{
    QStringList out;
    if (!view || isHiddenUnder(view))
        return out;
    listMissing(view, out);
    return out;
}

int fillCount()
{
    return s_fills;
}

} // namespace Tooltips
