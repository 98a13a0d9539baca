#pragma once
// Notes a use of a payment card in the card's log, whoever made it (a fill at a checkout, or the
// person by hand in the detail pane), and saves the card.
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <functional>

class VaultSession;

namespace CardUseNote {

// Adds the use to the newest copy of the card the session holds (the given one when it holds
// none), keeping the log's limit, saves it in the card's space and refreshes the session. A failure
// is printed as one line and shown as a warning; `done` runs after either outcome.
QCoro::Task<void> log(VaultCardUse use, VaultEntry card, std::function<void()> done = {});
QCoro::Task<void> log(VaultCardUse use, VaultEntry card, std::function<void()> done, VaultSession& session);

} // namespace CardUseNote
