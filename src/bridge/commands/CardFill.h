#pragma once
// The "card" command: the browser extension, through qv, asks for a payment card to type into a
// checkout page. The route hands it here only for qv started by a system browser (or under
// allowAll). The person picks one of the vault's cards in an alert, proves presence, and only then
// does the card leave Rariv: number, name, expiry and security code, which the extension types.
// Every fill, and every refused presence check, leaves a use on the card's own log; a fill also
// leaves a line in the activity log, and 0.6 seconds after the reply the person is asked what the
// purchase was for. Replies are English only. Main thread only.
#include "bridge/server/LocalBridge.h"
#include "core/cards/VaultCardUses.h"
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QNAlertDialog;
class QWidget;
class VaultSession;

// What card filling reaches outside itself. An empty hook reads as locked, never confirmed, no
// window or nothing to note.
struct CardFillHooks {
    std::function<VaultSession*()> session;
    // Proves the person is here, showing the reason; PresenceCheck::shared() in the application.
    std::function<QCoro::Task<bool>(QString reason)> presence;
    // Brings the main window forward and gives it (none: the alert stands on its own).
    std::function<QWidget*()> window;
    // The card became a recently used item.
    std::function<void(const QUuid& id)> used;
    int askAfterMs = 600; // the question waits so that the reply reaches the browser first
    RARIV_SLOTS(session, presence, window, used, askAfterMs)
};

namespace CardUseNote {

inline const QString command = QStringLiteral("card");
constexpr int pageTextRead = 600; // characters of the checkout page read for its total
constexpr int menuWidth = 300;
constexpr int menuHeight = 28;

// The cards offered: live cards whose number holds at least one digit, in stored order.
QList<VaultEntry> cards(const QList<VaultEntry>& entries);
// The card selected at first: the first whose newest use that was not refused was on `site`.
int preselected(const QList<VaultEntry>& cards, const QString& site);
// One line of the card menu: the title, a blank, "·" and the number's last four digits.
QString menuTitle(const VaultEntry& card);
// The reply's object (number, name, month, year, exp, csc) as compact JSON text.
QString filled(const VaultRecord& card);

// The alert's texts, in the interface's language.
QString alertTitle(const QString& site);
QString alertDetail(const std::optional<VaultCardUses::PageTotal>& total, const QString& browser);
// The alert, built and not shown, with its card menu (objectName "cardMenu") preselected.
QNAlertDialog* makeAlert(const QList<VaultEntry>& cards, int selected, const QString& site,
    const std::optional<VaultCardUses::PageTotal>& total, const QString& browser, QWidget* parent = nullptr);

// Answers one request; `reply` is called exactly once.
void handle(const CardFillHooks& hooks, const QStringList& args, const QString& browser, bool allowAll,
    LocalBridge::Reply reply);

CardFillHooks appHooks();
// Puts the command into the bridge's slot.
void install(CardFillHooks hooks = appHooks());
void remove();
// The hooks the family was installed with; empty ones before.
const CardFillHooks& installedHooks();

} // namespace CardUseNote
