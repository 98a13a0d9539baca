#pragma once
// The inline family: the commands through which the maker's apps show and change items inside
// their own windows ("items", "item", "changes", "edit", "reveal", "edit-secret", "new-login",
// "save-membership", "sign-in"). The route hands them here only for the maker's apps (or under
// allowAll) while the vault is open, the three reads after the access gate.
//
// No secret ever goes into a reply: Rariv shows a secret in its own panel, takes a new one there,
// or types a login itself, after the person proved presence (PresenceCheck). An edit waits for the
// person's "Save change". Every request is answered exactly once, possibly much later; replies are
// English only, everything the person sees is in both languages. Main thread only.
#include "bridge/commands/inline/VaultInline.h"
#include "bridge/server/LocalBridge.h"
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QNAlertDialog;
class QWidget;
class VaultSession;

// What the family reaches outside itself. A hook left empty behaves as a vault without that
// feature: no presence check confirms, no accessibility, no browser sign-in.
struct InlineHooks {
    std::function<VaultSession*()> session; // the open vault; VaultSession::shared() in the application
    Clock clock;
    // Proves the person is here, showing the reason; PresenceCheck::shared() in the application.
    std::function<QCoro::Task<bool>(QString reason)> presence;
    // The edit's confirmation; InlineBridge::confirmEdit over the main window in the application.
    std::function<QCoro::Task<bool>(QList<VaultInline::Line> lines, QString title, QString app)> confirmEdit;
    // Whether the desktop's accessibility bus is on and its registry answers (typing a login needs it).
    std::function<bool()> accessibilityTrusted;
    // Opens the login's page in a browser and types the login: none when typed, else a sentence.
    std::function<QCoro::Task<std::optional<QString>>(VaultEntry login, QUrl page, std::optional<QString> browser)>
        openAndSignIn;
    RARIV_SLOTS(session, clock, presence, confirmEdit, accessibilityTrusted, openAndSignIn)
};

namespace InlineBridge {

// Answers one request; `reply` is called exactly once, now or later.
void handle(const InlineHooks& hooks, const QString& command, const QStringList& args, const QString& app,
    bool allowAll, LocalBridge::Reply reply);

// The alert that asks the person to accept an app's edit: true for "Save change". `window` is the
// window it sits on (none: on its own).
QCoro::Task<bool> confirmEdit(QList<VaultInline::Line> lines, QString title, QString app, QWidget* window);
// That alert, built and not shown.
QNAlertDialog* makeConfirm(
    const QList<VaultInline::Line>& lines, const QString& title, const QString& app, QWidget* parent = nullptr);
// Its texts, for the alert and for tests: the title and the detail (lines and the note).
QString confirmTitle(const QString& title, const QString& app);
QString confirmDetail(const QList<VaultInline::Line>& lines);
// One before or after value on one line: line breaks become spaces, over 80 characters cut to 77
// and "…", empty shown as "(empty)".
QString shownValue(const QString& value);

// After every refresh and on every lock: tells the maker's apps ("com.quenor.vault.changed",
// never in an offline run) and, once locked, closes every secret panel. The connection lasts as
// long as the session, or until disconnected.
QMetaObject::Connection startNotices(VaultSession& session);

// The application's hooks.
InlineHooks appHooks();

// Puts the family into the bridge's slot (before the application exists: it reaches nothing yet).
void install(InlineHooks hooks = appHooks());
void remove();
// The hooks the family was installed with; empty ones before.
const InlineHooks& installedHooks();

} // namespace InlineBridge
