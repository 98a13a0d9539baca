#pragma once
// Announcements to screen readers. Qt 6.4 has no announcement event, so an announcement sets the
// text as the accessible name of the view it is posted on and sends an Alert event for that view;
// every announcement is also kept in a short record that tests and the demo run can read.
#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QWidget;

namespace QNAnnounce {

// How urgent an announcement is: high for floating toasts, medium for cards in a window.
enum class Priority { low = 10, medium = 50, high = 90 };

struct Announcement {
    QString text;
    Priority priority = Priority::medium;
    QPointer<QWidget> on;
};

void post(QWidget* on, const QString& text, Priority priority);
// The announcements posted so far (the last 100), oldest first.
QList<Announcement> recorded();
void clearRecorded();

} // namespace QNAnnounce

namespace QNAccessibility {

// Gives a kit view the role assistive technologies see (a row is a button, a loader a progress
// indicator, a notice a group); its accessible name stays the view's own.
void setRole(QWidget* view, QAccessible::Role role);
std::optional<QAccessible::Role> role(const QWidget* view);

} // namespace QNAccessibility
