/*
 * Builds menu icons, empties layouts, and runs deferred work from an event that an object posts to
 * itself.
 */
#include "window/MainViewParts.h"

#include "design/tokens/QNColor.h"
#include "design/tokens/QNSymbol.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace MainViewParts {

QIcon symbolIcon(const QString& name)
{
    if (const auto image = QNSymbol::image(name, 16))
        return QIcon(image->pixmap(QN::text().resolve(QNLook::dark), 2));
    return {};
}

void clearLater(QLayout* box)
{
    // Deleting a layout item does not delete its widget, so the two are freed separately.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
}

namespace {
const QEvent::Type kAfterFrame = QEvent::Type(QEvent::registerEventType());
}

AfterFrame::AfterFrame(std::function<void()> work)
    : m_work(std::move(work))
{
}

void AfterFrame::ask()
{
    m_asked = true;
    // One event waits at a time; after cancel() it stays queued, and a new ask() reuses it.
    if (m_posted)
        return;
    m_posted = true;
    QCoreApplication::postEvent(this, new QEvent(kAfterFrame), Qt::LowEventPriority);
}

bool AfterFrame::event(QEvent* e)
{
    if (e->type() != kAfterFrame)
        return QObject::event(e);
    m_posted = false;
    if (m_asked) {
        // Cleared before the work runs, so the work itself may ask again.
        m_asked = false;
        m_work();
    }
    return true;
}

} // namespace MainViewParts
