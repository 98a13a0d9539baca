/*
 * Keeps one shared list of recent announcements and, for each posted on a view, renames that view
 * and raises an accessibility event for it. The second half stores a chosen role as a property on
 * a widget, and a factory reads it back when Qt asks for that widget's accessible interface.
 */
#include "design/messages/QNAnnounce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace QNAnnounce {

namespace {
QList<Announcement>& record()
{
    static QList<Announcement> list;
    return list;
}
} // namespace

void post(QWidget* on, const QString& text, Priority priority)
{
    // Recorded before the null check, so an announcement without a view still shows up in the
    // record.
    record().append({text, priority, on});
    if (record().size() > 100)
        record().removeFirst();
    if (!on)
        return;
    on->setAccessibleName(text);
    QAccessibleEvent event(on, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QList<Announcement> recorded()
{
    return record();
}

void clearRecorded()
{
    record().clear();
}

} // namespace QNAnnounce

namespace QNAccessibility {

namespace {

constexpr char kRole[] = "qnAccessibleRole";

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRole);
    if (!role.isValid())
        return nullptr;
    // The role is fixed when the interface is built; a later setRole() does not change one already
    // made.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setRole(QWidget* view, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    view->setProperty(kRole, int(role));
}

std::optional<QAccessible::Role> role(const QWidget* view)
{
    const QVariant r = view->property(kRole);
    if (!r.isValid())
        return std::nullopt;
    return QAccessible::Role(r.toInt());
}

} // namespace QNAccessibility
