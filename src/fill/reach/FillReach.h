#pragma once
// The ways to filling from anywhere, around the fill card: the floating button, the tray item with
// its menu, and the two system-wide hot keys (Ctrl+Alt+V fills, id 1; Ctrl+Alt+Space opens quick
// find, id 2). It fills the engine's slots for them; the side-column app takes the button through
// `Dock`, whose empty form is never docked.
#include "fill/reach/Floater.h"
#include "fill/reach/StatusMenu.h"
#include "platform/SeamSlots.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class FillHelper;
class TrayItem;
class X11HotKeys;

class FillReach : public QObject {
    Q_OBJECT
public:
    static constexpr int fillKey = 1;
    static constexpr int quickFindKey = 2;

    // The side-column app's link. Empty: the button is never handed over.
    struct Dock {
        std::function<bool(QPointF centre)> shouldDock;
        std::function<void()> dock;
        // Registers the one callback of every change: docked, or let go with the point where the
        // button is to be centred (none: its remembered place).
        std::function<void(std::function<void(bool docked, std::optional<QPointF> at)>)> watch;
        RARIV_SLOTS(shouldDock, dock, watch)
    };

    struct Services {
        Floater::Services floater; // `pressed` and the dock are filled here
        StatusMenu::Services menu;
        Dock dock;
        std::function<void()> toggleQuickFind;
        bool tray = true; // a tray item where the desktop shows them
        RARIV_SLOTS(floater, menu, dock, toggleQuickFind, tray)
    };

    FillReach(FillHelper& engine, Services services, QObject* parent = nullptr);
    ~FillReach() override;

    // The one set of them over the shared engine, made on first use.
    static FillReach& shared();
    // The slots the application fills before the first use.
    static Services& liveServices();

    // Shows or hides the button by the rule: the engine runs, the setting is on, not docked and no
    // system prompt on screen. A point centres it there and is remembered.
    void placeFloater(std::optional<QPointF> at);
    // A press of a hot key: id 2 opens or closes quick find, any other fills.
    void hotKeyPressed(int id);
    // The grabber once, and each key once; false when a key could not be had (another program
    // holds it, or no X11). Never under --demo: the launch leaves it out.
    bool installHotKey(int id);
    // The link's report.
    void dockChanged(bool docked, std::optional<QPointF> at);

    Floater& floater() { return *m_floater; }
    StatusMenu& menu() { return m_menu; }
    TrayItem* tray() const { return m_tray.get(); }
    bool dockedInBar() const { return m_docked; }

private:
    void started();
    void stopped();

    FillHelper& m_engine;
    QPointer<FillHelper> m_engineAlive;
    Services m_services;
    std::unique_ptr<Floater> m_floater;
    StatusMenu m_menu;
    std::unique_ptr<TrayItem> m_tray;
    std::unique_ptr<X11HotKeys> m_keys;
    QList<int> m_installed;
    bool m_docked = false;
};
