/*
 * Swaps the caller's card for the session's copy with the same id, adds the use to its record,
 * saves it through the card's own space and refreshes the session. The three-argument form
 * forwards to the other with the shared session. Use, card and callback are taken by value so that
 * they last across the awaits, while the session is a reference and has to outlive the task.
 */
#include "app/session/CardUseNote.h"

#include "app/session/VaultSession.h"
#include "core/cards/VaultCardUses.h"
#include "app/views/UI.h"
#include "text/VaultL.h"
#include "design/messages/QNToast.h"

#include <cstdio>

namespace CardUseNote {

QCoro::Task<void> log(VaultCardUse use, VaultEntry card, std::function<void()> done)
{
    co_await log(std::move(use), std::move(card), std::move(done), VaultSession::shared());
}

QCoro::Task<void> log(VaultCardUse use, VaultEntry card, std::function<void()> done, VaultSession& session)
{
    // The pane or the fill engine may hold a copy older than the session's: saving over the newer
    // one would drop what changed since.
    for (const VaultEntry& current : session.snapshot().entries)
        if (current.id == card.id) {
            card = current;
            break;
        }
    try {
        const VaultSpace space = co_await session.space(card.space);
        co_await space.save(VaultCardUses::adding(use, card.record), card);
        // Comes after the save so that the session loads the record with the new use in it.
        co_await session.refresh();
    } catch (const std::exception& error) {
        const QString text = UI::failure(error);
        std::printf("Card log not saved: %s\n", qPrintable(text));
        std::fflush(stdout);
        Toast::warn(VaultL::t(QStringLiteral("The card was filled, but its log couldn't be saved: "),
                        QStringLiteral("عُبّئت البطاقة، لكن تعذّر حفظ سجلّها: "))
            + text);
    }
    // The default is an empty function, and calling one would throw std::bad_function_call.
    if (done)
        done();
}

} // namespace CardUseNote
