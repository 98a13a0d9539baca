#pragma once
// The browser extension's passkey authenticator: "passkeyCreate" and "passkeyGet" from qv started
// by a browser. The relying-party identifier is checked before anything is unlocked; then the
// Rariv is opened if need be, the person is asked in an alert (the browser's own passkeys stay one
// button away), presence is proven unless the unlock just did so, and a passkey is made and saved
// in a login or a stored one signs the challenge. Keeps nothing between requests. Replies are
// English only; byte values are Base64url without padding, read with or without it.
#include "bridge/commands/BrowserFamilies.h"
#include "bridge/server/LocalBridge.h"
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QStringList>
#include <functional>

class QNAlertDialog;
class QWidget;

struct PasskeyHooks {
    BrowserHooks browser; // open state, entries, clock, unlock, the vault space, refresh
    std::function<QList<VaultEntry>()> incoming; // items others shared with the person
    // The alert: title, detail and buttons in order; answers the index pressed (any other number
    // means it closed without one). The first button is the default, the last answers Escape.
    std::function<QCoro::Task<int>(QString title, QString detail, QStringList buttons)> ask;
    // Proof that the person is here, with the reason shown (PresenceCheck in the application).
    std::function<QCoro::Task<bool>(QString reason)> confirm;
    std::function<void(const VaultEntry&)> noteUsed; // listed first by the browser's peek
    std::function<void(QString text)> notice; // "Passkey for … saved in your Rariv."
    RARIV_SLOTS(browser, incoming, ask, confirm, noteUsed, notice)
};

namespace PasskeyBridge {

bool serves(const QString& command);

// Replies exactly once, possibly much later. Under allowAll (the demonstration run) the alert
// answers its first button and no presence is asked.
void handle(const PasskeyHooks& hooks, const QString& command, const QStringList& args, const QString& browser,
    bool allowAll, LocalBridge::Reply reply);

// The alert, built and not shown: the buttons in order, the first answering Return, the last
// also Escape.
QNAlertDialog* alert(const QString& title, const QString& detail, const QStringList& buttons, QWidget* parent = nullptr);
// The application's alert: the main window forward, the alert kept above other windows, awaited.
QCoro::Task<int> ask(QString title, QString detail, QStringList buttons);

// The application's: the session, the browser families' unlock and last-used times, the
// password check and the kit's notice.
PasskeyHooks liveHooks();

// Puts the family into the bridge's slot; remove() empties it again (tests).
void install(PasskeyHooks hooks);
void remove();
// The hooks the family was installed with; empty ones before.
const PasskeyHooks& installedHooks();

} // namespace PasskeyBridge
