#pragma once
// The Overview page of the main window: a scrolling column of cards that greets the person, offers
// a search field, shows four figures about the vault, the security score with the fixes worth
// making, the setup guide or the first import, the phone offer, the tidy-up card, the Trash backup
// card, the storage card and what the vault keeps. Every reload rebuilds the page from the open
// vault's snapshot; the page keeps no model of its own.
#include "app/session/VaultSession.h"
#include "core/account/VaultTrust.h"
#include "dashboard/SetupGuide.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <functional>
#include <optional>

class DailyScan;
class StorageOverview;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The maker's other apps, in the order the family card lists them.
namespace QuenorFamily {
struct App {
    QString id; // its logo name, its tag among connected apps, the value sent to the store
    QString name;
    QString withVault; // the line while installed but not connected
    QString pitch; // the line while not installed
};
QList<App> apps();
// Installed: the desktop knows an application for the app's own link scheme, "quenor-<id>".
bool installed(const QString& id);
void open(const QString& id);
// The store page with the one query item add=<id>.
QUrl storeLink(const QString& id);
} // namespace QuenorFamily

class DashboardView : public QWidget {
    Q_OBJECT
public:
    // What the page reads of the vault and the world; the live one reads the shared session.
    struct Vault {
        std::function<const VaultSession::Snapshot&()> snapshot;
        std::function<QList<VaultHealth::Problem>(const VaultEntry&)> problems;
        std::function<int(const QList<VaultEntry>&, const QList<VaultHealth::Finding>&)> score;
        std::function<QList<SetupGuide::Step>()> steps;
        Clock clock;
        std::function<bool()> phoneLinked;
        std::function<bool()> trashWanted;
        std::function<StorageOverview&()> storage;
        // Whether a sibling app is on this computer, by its short id.
        std::function<bool(const QString& id)> installed;
        // The daily scan whose finds the upkeep card shows; none leaves the scan card out.
        std::function<DailyScan*()> dailyScan;
        static Vault of(VaultSession& session);
        RARIV_SLOTS(snapshot, problems, score, steps, clock, phoneLinked, trashWanted, storage, installed, dailyScan)
        static Vault live() { return of(VaultSession::shared()); }
    };
    // What the buttons lead to outside the page; an empty one does nothing.
    struct Actions {
        std::function<void()> openHealth, openTrash, reloadOverview, tidyUp, addPhone, openEmergency;
        std::function<void(const QString& text)> startSearch;
        std::function<void(SetupGuide::Command)> run;
        RARIV_SLOTS(openHealth, openTrash, reloadOverview, tidyUp, addPhone, openEmergency, startSearch, run)
    };

    explicit DashboardView(Vault vault = Vault::live(), Actions actions = {}, QWidget* parent = nullptr);

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void reload();

    // "Good morning." until 12, "Good afternoon." until 18, else "Good evening.", by the hour of
    // `now` in `zone`.
    static QString greeting(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());

    QLineEdit* find() const { return m_find; }
    QWidget* page() const { return m_page; }

protected:
    // Hiding the page lets the entrance play again the next time it comes into view.
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* tile(const QString& title, const QString& symbol, const QString& value, const QString& detail,
        bool warn, std::optional<double> usage, bool presses);
    QWidget* securityCard(const VaultSession::Snapshot& snap, int score);
    QWidget* bars(const QString& title, const QList<std::tuple<QString, QString, double, QString>>& list,
        const QString& empty);
    QWidget* guideCard(const QList<SetupGuide::Step>& steps);
    QWidget* firstImportCard();
    QWidget* sourceTiles();
    QWidget* phoneCard();
    QWidget* upkeepCard(const QList<VaultEntry>& entries);
    QWidget* scanCard();
    QWidget* familyCard(const VaultSession::Snapshot& snap);
    QWidget* travelCard();
    QWidget* emergencyCard(const VaultTrust& trust);
    void hideGuide();
    void hidePhoneCard();

    Vault m_vault;
    Actions m_actions;
    SeamSlots::Held m_held; // both of the above, for the wiring walk while the page lives
    QScrollArea* m_scroll;
    QWidget* m_body;
    QLineEdit* m_find;
    QWidget* m_page = nullptr;
    bool m_shownOnce = false;
    QPointer<class SecurityGauge> m_gauge; // the last reload's, played by the entrance
};
