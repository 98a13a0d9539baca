#pragma once
// The application's menu bar: the application menu (titled with the application's name), File,
// Edit, View and Window, built once at launch. The Rariv's own items hand over to the features
// through the Host (the application delegate); editing items go to the focused widget, window
// items to the active window.
//
// Keys are the ones a Linux user presses: the other platform's Command is Ctrl here. "Lock Now"
// is Ctrl+Shift+L, since Ctrl+Alt+L belongs to the desktop's own screen lock.
#include <QCoroTask>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenu : public QObject {
    Q_OBJECT
public:
    // The Rariv's own items, whose enabling follows `enabled`.
    enum class Action {
        lockNow,
        plans,
        signOutAccount,
        newItem,
        bringIn,
        bringInKeys,
        ask,
        addPhone,
        exportApple,
        exportGoogle,
        findInVault,
        refresh,
    };
    enum class ExportStyle { apple, google };

    class Host {
    public:
        virtual ~Host() = default;
        virtual bool isUnlocked() const = 0;
        virtual bool hasMainView() const = 0;
        // Whether the maker-account sign-in holds an e-mail.
        virtual bool hasAccountEmail() const = 0;

        virtual void lock() = 0; // VaultSession::shared().lock()
        virtual void openSettings() = 0; // SettingsWindow::present(over: main window)
        virtual QCoro::Task<void> signOut() = 0; // AccountSignIn::shared().signOut()
        virtual void toast(const QString& text) = 0; // over the main window, default symbol
        virtual void showNew() = 0; // MainView::showNew()
        virtual void openImport() = 0; // ImportSheet::present(over: main window)
        virtual void openKeysImport() = 0; // KeysSheet::present(over: main window)
        virtual void ask() = 0; // AskSheet: empty e-mail, kind card, no earlier share
        virtual void addPhone() = 0; // PhoneLinkSheet::present(over: main window)
        virtual void exportFor(ExportStyle style) = 0; // ExportBack::run; does nothing while locked
        virtual void focusSearchField() = 0; // MainView::focusSearchField()
        virtual void reloadMain() = 0; // MainView::refresh()
        // The updater's "Check for Updates…" item, or nullptr while there is no updater.
        virtual QAction* updateItem() { return nullptr; }
    };

    explicit MainMenu(Host& host, QObject* parent = nullptr);

    // The enabling rule.
    static bool enabled(Action action, bool unlocked, bool accountEmail);
    // The key of an item, empty for none.
    static QKeySequence key(Action action);

    // Builds the menu bar (owned by the caller, for the main window's setMenuBar) once; later calls
    // give the same bar while it lives.
    QMenuBar* build();
    QAction* action(Action action) const { return m_actions.value(action); }

    // Applies the enabling rule now. Menus apply it as they open; the delegate also calls it when
    // the vault locks or opens, so that keys follow the rule while no menu is open.
    void refreshEnabled();

    // What each item does, with its guards.
    void perform(Action action);

private:
    QAction* add(QMenu* menu, const QString& title, Action action);
    QCoro::Task<void> signOutAccount();

    Host& m_host;
    QMenuBar* m_bar = nullptr;
    QHash<Action, QAction*> m_actions;
};
