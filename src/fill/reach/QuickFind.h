#pragma once
// Quick find: the floating search panel that Ctrl+Alt+Space opens over whatever program is in
// front. Typing lists the matching items of the open vault; Return copies the chosen item's main
// secret, or, when the keys were pressed while a program's own password box had the focus, types
// the chosen login's password into that box. Shift+Return copies the user name, Alt+Return the
// one-time code. One panel per process; it never closes, it is only hidden.
#include "core/records/VaultEntry.h"
#include "fill/engine/RunningApp.h"
#include "fill/reach/QuickFindRules.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "platform_gui/fill/Accessibility.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QNGlassView;
class QVBoxLayout;

class QuickFind : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 600, height = 380, listHeight = 278, rowHeight = 44, risen = 7;

    // The password box that had the focus when the panel opened.
    struct Target {
        RunningApp app;
        AxElement field;
    };

    struct Services {
        std::function<bool()> unlocked;
        std::function<QList<VaultEntry>()> entries; // the open vault's own items
        // The focused password box outside every web page, when filling may read the desktop.
        std::function<QCoro::Task<std::optional<Target>>()> target;
        std::function<void(VaultEntry entry, Target target)> fillApp;
        std::function<void(QString value, QString what)> copy; // through the safe clipboard
        std::function<void()> touched;
        std::function<void()> showMain;
        std::function<void(QString text)> lockedToast; // over the main window
        Clock clock; // for one-time codes
        std::function<std::optional<QRect>()> screen; // the main screen's free area
        RARIV_SLOTS(unlocked, entries, target, fillApp, copy, touched, showMain, lockedToast, clock, screen)
    };

    explicit QuickFind(Services services, QWidget* parent = nullptr);
    ~QuickFind() override;

    static QuickFind& shared();
    const Services& services() const { return m_services; }
    static Services liveServices();

    // Hides it when shown; else opens it with an empty search (main window and a toast while the
    // vault is locked). The task may be dropped.
    QCoro::Task<void> toggle();
    void demoSearch(const QString& text);
    // Shown (tests keep it off screen: between an opening and a hiding).
    bool isOpen() const { return m_open; }
    void hidePanel();

    // The search box's keys; whether it handled the key.
    bool command(int key, Qt::KeyboardModifiers modifiers);

    const QList<VaultEntry>& results() const { return m_results; }
    std::optional<VaultEntry> chosen() const;
    int selectedRow() const;
    const std::optional<Target>& target() const { return m_target; }
    QString hint() const;
    QLineEdit* search() const { return m_search; }
    QListWidget* table() const { return m_table; }
    // The empty state's title and message, empty when rows show.
    QStringList emptyTexts() const;
    // The action label of each row ("↩ Copy", "↩ Fill" or empty) and the row tooltips.
    QStringList rowLabels() const;
    QStringList rowTips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintSearch();
    void filter();
    void showEmpty();
    void move(int delta);
    void select(int row);
    void fillRows();
    QWidget* cell(const VaultEntry& entry, bool selected);
    void copyMain();
    void copyUsername();
    void copyCode();
    // Copies what `pick` finds in the chosen item, when an item is chosen and it has that.
    void copyChosen(const std::function<std::optional<QuickFindRules::Copy>(const VaultRecord&)>& pick);
    void copied(const VaultEntry& entry, const QuickFindRules::Copy& copy);

    Services m_services;
    QNGlassView* m_glass;
    QLineEdit* m_search;
    QListWidget* m_table;
    QLabel* m_hint;
    QWidget* m_empty;
    QVBoxLayout* m_emptyLayout;
    QList<VaultEntry> m_results;
    std::optional<Target> m_target;
    bool m_open = false;
};
