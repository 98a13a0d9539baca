/*
 * Ties a tray icon to one menu that the caller's callback refills on every aboutToShow, whichever
 * click opened it. The callback runs long after construction, so whatever it captures has to live
 * as long as this object.
 */
#include "platform_gui/fill/TrayItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

TrayItem::TrayItem(const QIcon& icon, const QString& toolTip, std::function<void(QMenu&)> rebuild, QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_icon(std::make_unique<QSystemTrayIcon>(icon))
    , m_rebuild(std::move(rebuild))
{
    m_icon->setToolTip(toolTip);
    // The icon does not take ownership of the menu: m_menu is declared before m_icon, so it is
    // destroyed after the icon that points to it.
    m_icon->setContextMenu(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        if (m_rebuild)
            m_rebuild(*m_menu);
    });
    // Some trays open nothing on a left click: the menu comes up there too.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
}

TrayItem::~TrayItem()
{
    m_icon->hide();
}

bool TrayItem::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayItem::show()
{
    m_icon->show();
}

void TrayItem::hide()
{
    m_icon->hide();
}

bool TrayItem::isVisible() const
{
    return m_icon->isVisible();
}

QMenu& TrayItem::menu()
{
    return *m_menu;
}
