#pragma once
// The sheet "Check everything": in one pass, asks each API key's own provider whether the key still
// works and looks up whether each login's website name still exists. It checks no password and
// signs in nowhere. What failed is listed with a tick box each (refused keys ticked, vanished
// sites not, since they may only be reachable on a work network); the ticked entries go to the
// Trash with Undo on the main view. Main thread only; name lookups run off it, one at a time.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"
#include "healthviews/HealthSheets.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <utility>

class QCheckBox;
class QLabel;
class QNButton;
class QNOrbLoader;
class QNetworkAccessManager;
class UsageBar;
class VaultSession;
class WrapLabel;

class CheckAllSheet : public Sheet {
    Q_OBJECT
public:
    CheckAllSheet(VaultSession& session, MainViewHost* owner = nullptr);

    // A new sheet over the window, its run started; the Undo goes to `owner`, by default the main
    // window's main view.
    static CheckAllSheet* openOver(QWidget* over, MainViewHost* owner = nullptr);
    static CheckAllSheet* openOver(QWidget* over, VaultSession& session, MainViewHost* owner);

    // Whether a host name does not exist: only an unknown name counts, never a network failure.
    // The lookup runs on a worker thread.
    static QCoro::Task<bool> siteGone(QString host);
    // The blocking lookup siteGone runs; tests replace it.
    static std::function<bool(const QString& host)>& nameUnknown();

    // Checks the keys, then the sites; ends when the last one answered.
    QCoro::Task<void> run();
    void retitle();
    QCoro::Task<void> trashPicked();

    int demoFailedCount() const { return int(m_failed.size()); }
    void demoTickAll();

    const QList<std::pair<VaultEntry, QString>>& failed() const { return m_failed; }
    const QList<QCheckBox*>& ticks() const { return m_ticks; }
    QLabel* summary() const;
    QLabel* activityTitle() const;
    QLabel* activityDetail() const;
    QNButton* mainButton() const { return m_mainButton; }
    bool running() const { return m_running; }

private:
    void add(const VaultEntry& entry, const QString& reason, bool ticked);
    void update(int done, int of, const QString& on, const QString& verb);

    VaultSession& m_session;
    HealthSheets::Owner m_owner;
    WrapLabel* m_summary;
    QWidget* m_list;
    QNOrbLoader* m_loader;
    WrapLabel* m_activityTitle;
    WrapLabel* m_activityDetail;
    UsageBar* m_activityBar;
    QList<std::pair<VaultEntry, QString>> m_failed;
    QList<QCheckBox*> m_ticks;
    QNButton* m_mainButton;
    bool m_running = false;
    bool m_moving = false;
};
