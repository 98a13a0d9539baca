/*
 * Raises an accessibility alert for a message on a widget and keeps a log of the messages posted.
 */
#include "design/QNAnnounce.h"

#include <QAccessible>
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
    record().append({text, priority, on});
    // The 101st entry pushes out the oldest, so the log holds at most 100.
    if (record().size() > 100)
        record().removeFirst();
    if (!on)
        return;
    // The name is set before the alert goes out, so a reader that asks for it then gets the new
    // text.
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
