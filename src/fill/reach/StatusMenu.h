#pragma once
// The menu of filling's tray item. It is built anew each time it is about to open, so it lists the
// logins of the page in front at that moment, and it carries the menu's actions: fill a listed
// login, open or unlock the vault, lock it, and the floating-button and sign-in switches.
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class FillHelper;
class QMenu;

class StatusMenu {
public:
    struct Services {
        std::function<void()> showMain;
        std::function<void()> lock;
        RARIV_SLOTS(showMain, lock)
    };

    StatusMenu(FillHelper& engine, Services services);

    // Empties the menu and fills it again. The switches and the window items come at once; the
    // header and the logins follow as soon as the page in front is known (the in-memory desktop
    // answers at once). A rebuild started later wins over one still waiting.
    QCoro::Task<void> rebuild(QMenu* menu);

    // The actions.
    void fill(int index);
    void openVault();
    void lockNow();
    void toggleFloater();
    void toggleSignIn();

    const std::optional<QUrl>& page() const { return m_page; }
    const QList<VaultEntry>& logins() const { return m_logins; }

private:
    FillHelper& m_engine;
    Services m_services;
    std::optional<QUrl> m_page;
    QList<VaultEntry> m_logins;
    int m_generation = 0;
};
