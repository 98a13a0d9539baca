/*
 * Builds the one DetailSeams object that detailSeams() hands out by reference, so slots filled
 * later by other folders land in the same object. It is made on the first call, with the password
 * check, the live key check and the item actions already plugged in.
 */
#include "detail/DetailSeams.h"

#include "core/apikeys/VaultCheck.h"
#include "detail/ItemActions.h"
#include "detail/PasswordCheckSheet.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>

namespace {

KeyCheck::Outcome outcomeOf(VaultCheck::Result::Case which)
{
    switch (which) {
    case VaultCheck::Result::Case::works:
        return KeyCheck::Outcome::works;
    case VaultCheck::Result::Case::refused:
        return KeyCheck::Outcome::refused;
    case VaultCheck::Result::Case::unknown:
        break;
    }
    return KeyCheck::Outcome::unknown;
}

// Both strings are taken by value, so the coroutine frame owns them and the caller's may go while
// the check is awaited.
QCoro::Task<KeyCheck> checkKey(QString provider, QString key)
{
    const VaultCheck::Result result = co_await VaultCheck::check(std::move(provider), std::move(key));
    co_return KeyCheck {outcomeOf(result.which), result.text};
}

} // namespace

// The neighbours that live in this library or below it are plugged in here; the others are
// filled where the application is put together.
DetailSeams& detailSeams()
{
    static DetailSeams seams = [] {
        DetailSeams made;
        made.checkPassword = [](const QString& password, const QUuid& excluding, const std::optional<QString>& site,
                                 QWidget* over) { PasswordCheckSheet::present(password, excluding, site, over); };
        made.canCheck = [](const QString& provider, const QString& key) { return VaultCheck::canCheck(provider, key); };
        made.checkKey = checkKey;
        ItemActions::plugInto(made);
        return made;
    }();
    return seams;
}

RARIV_INSTALLED(detailSeams())
