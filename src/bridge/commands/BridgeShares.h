#pragma once
// The "share" command: one of the maker's apps asks Rariv to share an item with someone, named by
// e-mail address. Rariv never shares on the app's word: it asks the person in a panel on the main
// window that names the app, the item and the recipient. A recipient with an account can get the
// item, or get it to be seen once; one without gets a one-time link whose 6-digit PIN only Rariv
// shows (never in a reply or the log). One panel at a time; each app name at most five accepted
// requests in ten minutes. Replies are English only. Main thread only.
#include "bridge/server/LocalBridge.h"
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QNAlertDialog;
class VaultAccount;
class QWidget;
class VaultSession;

// What sharing reaches outside itself. An empty hook reads as locked, no main window, or now.
struct ShareHooks {
    std::function<VaultSession*()> session;
    Clock clock;
    // Brings the main window forward and gives it; none: the panel cannot be shown.
    std::function<QWidget*()> window;
    // Remembers which item a link shares (LinkRecords in the application).
    std::function<void(const QString& linkId, const QUuid& item)> remember;
    RARIV_SLOTS(session, clock, window, remember)
};

class BridgeShares {
public:
    static constexpr double rateWindow = 600; // seconds
    static constexpr int rateMost = 5;
    static constexpr int longestAddress = 254;
    static constexpr int pinLength = 6;

    enum class Choice { share, shareOnce, link, no };

    explicit BridgeShares(ShareHooks hooks);

    // Answers one request; `done` is called exactly once, possibly minutes later.
    void shareFor(const QString& app, const QStringList& args, LocalBridge::Reply done);

    bool sharing() const { return m_sharing; }

    // The address trimmed of spaces and tabs and lower-cased; none without "@" or over 254 characters.
    static std::optional<QString> cleanAddress(const QString& text);

    // The panel, built and not shown: with a person, "Share", "Share once" (not for a file) and
    // "Don't share"; without one, "Make a one-time link" and "Don't share".
    static QNAlertDialog* makePanel(const QString& app, const QString& title, const QString& address,
        const std::optional<QStringList>& safetyWords, bool isFile, QWidget* parent = nullptr);
    // The choice a panel's response stands for.
    static Choice choiceOf(int response, bool person, bool isFile);
    // The alert that shows a link's PIN, built and not shown.
    static QNAlertDialog* makePinAlert(const QString& address, const QString& pin, const QString& app, QWidget* parent = nullptr);

    // Puts the command into the bridge's slot, with one instance for the process.
    static void install(ShareHooks hooks = appHooks());
    static void remove();
    // The hooks the family was installed with; empty ones before.
    static const ShareHooks& installedHooks();
    static ShareHooks appHooks();

private:
    QCoro::Task<void> run(
        std::shared_ptr<VaultAccount> account, QString address, VaultEntry item, QString app, LocalBridge::Reply done);
    double now() const;

    ShareHooks m_hooks;
    bool m_sharing = false;
    QHash<QString, QList<double>> m_asks; // app name → accepted requests, newest first
};
