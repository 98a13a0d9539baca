#pragma once
// The item of filling in the desktop's tray (a StatusNotifierItem where the desktop has a watcher
// for them, the old tray otherwise). Its menu is built anew each time it is about to open, so it
// always shows what is true at that moment.
#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class TrayItem : public QObject {
public:
    // `rebuild` fills the emptied menu just before it opens.
    TrayItem(const QIcon& icon, const QString& toolTip, std::function<void(QMenu&)> rebuild,
        QObject* parent = nullptr);
    ~TrayItem() override;

    // Whether the desktop shows tray items at all.
    static bool available();
    void show();
    void hide();
    bool isVisible() const;
    QMenu& menu();

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::function<void(QMenu&)> m_rebuild;
};
