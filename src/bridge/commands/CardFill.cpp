/*
 * Answers a request to fill a payment card. handle turns away a locked vault, an unusable site and
 * a vault with no cards, then either finishes at once with the first card (allowAll) or starts
 * choose, which shows the alert and asks for presence. Both paths end in finish, which replies
 * before it writes any log. The use made there carries an id, and askWhatFor later finds that same
 * use on the card by the id to add the person's note. The coroutines take the hooks by value,
 * since they outlive the call that started them.
 */
#include "bridge/commands/CardFill.h"

#include "bridge/answers/BridgeReply.h"
#include "bridge/BridgeWindow.h"
#include "app/session/CardUseNote.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "app/views/UI.h"
#include "bridge/commands/FamilyHooks.h"
#include "bridge/log/BridgeAccess.h"
#include "platform/SeamSlots.h"
#include "text/Isolate.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "core/account/VaultSpace.h"
#include "text/VaultTime.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "fill/RecentUse.h"

#include <QComboBox>
#include <QPointer>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace CardUseNote {

namespace {

using Json = nlohmann::ordered_json;

// The replies are shown by the browser to the person, in the application's language.
QString lockedText()
{
    return VaultL::t(QStringLiteral("Your Rariv is locked. Unlock Quenor Rariv, then try again."),
        QStringLiteral("خزنتك مقفلة. افتح قفل Quenor Rariv ثم حاول مجدداً."));
}

using BridgeReply::error;

// Digits of any script, as western digits: a number kept with Arabic-Indic digits is still typed
// as a page's card box takes it.
QString digits(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isDigit())
            out += QChar(u'0' + c.digitValue());
    }
    return out;
}

// Splits text into its runs of digits, so that any separator works: "5/27", "05 - 2027" and "5.27"
// each give two groups. Text without digits gives an empty list.
QStringList digitGroups(const QString& text)
{
    QStringList groups;
    QString current;
    for (const QChar c : text) {
        if (c.isDigit()) {
            current += QChar(u'0' + c.digitValue());
        } else if (!current.isEmpty()) {
            groups.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        groups.append(current);
    return groups;
}

// A label the record doesn't have reads as empty text, so callers needn't tell a missing field
// from a blank one.
QString valueOf(const VaultRecord& record, const char* label)
{
    return record.value(QString::fromLatin1(label)).value_or(QString());
}

// Outside text inside a sentence keeps its own direction in Arabic.
QString outside(const QString& text)
{
    return VaultL::isArabic() ? VaultL::isolated(text) : text;
}

// Null both when the hook is empty and when it gives no session; callers treat either as a locked
// vault.
VaultSession* sessionOf(const CardFillHooks& hooks)
{
    return hooks.session ? hooks.session() : nullptr;
}

// Without a total the amount and currency stay unset. `refused` is set only for a refused attempt,
// and preselected reads an unset one as false.
VaultCardUse useFor(const QString& site, const std::optional<VaultCardUses::PageTotal>& total, bool refused)
{
    VaultCardUse use(site);
    if (total) {
        use.amount = total->amount;
        use.currency = total->currency;
    }
    if (refused)
        use.refused = true;
    return use;
}

// Currency first, then the amount, such as "USD 12.50".
QString totalText(const VaultCardUses::PageTotal& total)
{
    return total.currency + QLatin1Char(' ') + total.amount;
}

// The task is let go on purpose: a QCoro coroutine starts at once and runs on to its end without
// its Task object, so neither the reply nor the caller waits for the log to be saved.
void logUse(const CardFillHooks& hooks, const VaultCardUse& use, const VaultEntry& card)
{
    if (VaultSession* session = sessionOf(hooks)) {
        auto task = CardUseNote::log(use, card, {}, *session);
        Q_UNUSED(task);
    }
}

// Asks for the note and writes it onto the use already logged. All parameters are by value because
// the coroutine waits for the person long after the timer's lambda has returned.
QCoro::Task<void> askWhatFor(CardFillHooks hooks, VaultCardUse use, VaultEntry card, QString site)
{
    QString detail = card.record.title + VaultL::dot() + site;
    if (use.amount)
        detail += VaultL::dot() + use.currency.value_or(QString()) + QLatin1Char(' ') + *use.amount;
    detail += QStringLiteral(". ") + VaultL::t(QStringLiteral("Kept on the card, locked."),
                                          QStringLiteral("تُحفظ على البطاقة، مقفلة."));
    const std::optional<QString> note
        = co_await QNAlert::textFrom(VaultL::t(QStringLiteral("What was it for?"), QStringLiteral("لأي شيء كانت؟")),
            detail,
            VaultL::t(QStringLiteral("e.g. Desk lamp, or Client visit (expense)"),
                QStringLiteral("مثلاً: مصباح مكتب، أو زيارة عميل (مصروف)")),
            QString(), VaultL::t(QStringLiteral("Log it"), QStringLiteral("سجّلها")), nullptr);
    // Fetched only after the wait, as the session may have gone while the question stood open. No
    // answer or no session leaves the use without a note.
    VaultSession* session = sessionOf(hooks);
    if (!note || !session)
        co_return;
    // The card as the session holds it now: the fill's own use may have been saved meanwhile.
    std::optional<VaultEntry> current;
    for (const VaultEntry& entry : session->snapshot().entries) {
        if (entry.id == card.id)
            current = entry;
    }
    // A card deleted meanwhile, or one that has no uses yet, has nothing to put the note on.
    if (!current || !current->record.uses)
        co_return;
    // The note goes into a copy; `current` stays as the session held it, since save takes both the
    // new record and the entry it came from.
    VaultRecord record = current->record;
    bool found = false;
    for (VaultCardUse& kept : *record.uses) {
        if (kept.id == use.id) {
            kept.note = *note;
            found = true;
        }
    }
    // The use isn't on the card, for instance because its own save failed or hasn't finished, so
    // nothing is written.
    if (!found)
        co_return;
    // Nobody awaits this coroutine, so a failed save is caught here and shown as a toast. The fill
    // itself was answered long before.
    try {
        const VaultSpace space = co_await session->space(current->space);
        co_await space.save(std::move(record), current);
        co_await session->refresh();
    } catch (const std::exception& failure) {
        Toast::warn(UI::failure(failure));
    }
}

// The shared end of both ways to fill. The reply goes out before the log entries and the question,
// so the checkout doesn't wait for them. With `ask` false, as under allowAll, the person is never
// asked for a note.
void finish(const CardFillHooks& hooks, const VaultEntry& card, const QString& site,
    const std::optional<VaultCardUses::PageTotal>& total, const LocalBridge::Reply& reply, bool ask)
{
    if (hooks.used)
        hooks.used(card.id);
    reply({{"out", filled(card.record).toStdString()}});
    // The log keeps English words for how; this one names the check the person passed.
    BridgeAccess::record(command, {site}, QStringLiteral("Browser"),
        QStringLiteral("Filled ") + card.record.title + QStringLiteral(" after the password check"));
    const VaultCardUse use = useFor(site, total, false);
    logUse(hooks, use, card);
    if (!ask)
        return;
    // The lambda holds copies, as finish has returned by the time it runs. The copied use keeps
    // the id of the one just logged, which is how askWhatFor finds it.
    QTimer::singleShot(hooks.askAfterMs, [hooks, use, card, site] {
        auto task = askWhatFor(hooks, use, card, site);
        Q_UNUSED(task);
    });
}

// Needs at least one card in `offered`, which handle has checked. Each way out replies once:
// cancelled, not confirmed, or filled through finish. A cancelled alert leaves no use on the card,
// unlike a failed presence check.
QCoro::Task<void> choose(CardFillHooks hooks, QList<VaultEntry> offered, QString site,
    std::optional<VaultCardUses::PageTotal> total, QString browser, LocalBridge::Reply reply)
{
    QWidget* window = hooks.window ? hooks.window() : nullptr;
    // makeAlert selects the row before anything is connected to the menu, so `chosen` below has to
    // start from the same preselected row; the signal reports only later changes.
    QNAlertDialog* alert = makeAlert(offered, preselected(offered, site), site, total, browser, window);
    // The alert goes away once answered: the choice is kept as it changes.
    auto chosen = std::make_shared<int>(preselected(offered, site));
    if (auto* menu = alert->findChild<QComboBox*>(QStringLiteral("cardMenu")))
        QObject::connect(menu, &QComboBox::currentIndexChanged, menu, [chosen](int index) { *chosen = index; });
    const int response = co_await QNAlert::answerOf(alert, window);
    if (response != QNAlertDialog::firstButton)
        co_return reply(error(VaultL::t(QStringLiteral("Not filled."), QStringLiteral("لم تُملأ."))));
    // The clamp keeps the index inside the list even if the menu reports -1 for no selection.
    const VaultEntry card = offered.value(std::clamp(*chosen, 0, int(offered.size()) - 1));

    const QString reason = VaultL::t(QStringLiteral("Fill ") + card.record.title + QStringLiteral(" on ") + site,
        QStringLiteral("املأ ") + outside(card.record.title) + QStringLiteral(" على ") + outside(site));
    bool confirmed = false;
    if (hooks.presence)
        confirmed = co_await hooks.presence(reason);
    // Looked up and tested again after both waits: the vault may have locked while the alert or
    // the presence check was open, and a confirmed check alone mustn't release the card.
    VaultSession* session = sessionOf(hooks);
    if (!confirmed || !session || !session->isUnlocked()) {
        // The card's log shows the attempt, refused.
        if (session && session->isUnlocked())
            logUse(hooks, useFor(site, total, true), card);
        co_return reply(error(VaultL::t(QStringLiteral("Your Rariv password wasn't confirmed, so nothing was filled."),
            QStringLiteral("لم تُؤكَّد كلمة مرور Rariv، فلم يُملأ شيء."))));
    }
    finish(hooks, card, site, total, reply, true);
}

} // namespace

QList<VaultEntry> cards(const QList<VaultEntry>& entries)
{
    QList<VaultEntry> out;
    for (const VaultEntry& entry : entries) {
        // A number kept as words only has no digits to type, so that card is left out.
        if (!entry.trashed && entry.record.kind == VaultRecord::Kind::card
            && !digits(valueOf(entry.record, "Card number")).isEmpty())
            out.append(entry);
    }
    return out;
}

// Refused uses are skipped, and the first other use decides for its card. With uses refused a.com,
// b.com, a.com in that order and site a.com, b.com is compared, doesn't match, and the next card
// is tried. When no card matches the result is 0, the first row.
int preselected(const QList<VaultEntry>& cards, const QString& site)
{
    for (int i = 0; i < cards.size(); ++i) {
        for (const VaultCardUse& use : cards.at(i).record.uses.value_or(QList<VaultCardUse>())) {
            if (use.refused.value_or(false))
                continue;
            if (use.site == site)
                return i;
            break; // only the newest use that went through counts
        }
    }
    return 0;
}

QString menuTitle(const VaultEntry& card)
{
    // A number of fewer than four digits is shown whole.
    const QString last = digits(valueOf(card.record, "Card number")).right(4);
    return VaultL::t(card.record.title + QStringLiteral(" ·") + last,
        outside(card.record.title) + QStringLiteral("، ") + last);
}

// Builds the values from the kept text. "5/27" splits into "5" and "27", becoming month "05", year
// "2027" and exp "05/27"; "05/2027" gives the same three. The first group is always read as the
// month. The security code and the name go out just as they are kept.
QString filled(const VaultRecord& card)
{
    const QStringList groups = digitGroups(valueOf(card, "Expires"));
    QString month = groups.value(0);
    if (month.size() == 1)
        month.prepend(QLatin1Char('0'));
    QString year = groups.value(1);
    if (year.size() == 2)
        year.prepend(QStringLiteral("20"));
    const QString exp = month.isEmpty() ? QString() : month + QLatin1Char('/') + year.right(2);
    Json object = {{"number", digits(valueOf(card, "Card number")).toStdString()},
        {"name", valueOf(card, "Name on card").toStdString()}, {"month", month.toStdString()},
        {"year", year.toStdString()}, {"exp", exp.toStdString()},
        {"csc", valueOf(card, "Security code").toStdString()}};
    // Text that isn't valid UTF-8 gets replacement characters instead of making dump throw; should
    // it throw all the same, the reply is still a readable, empty object.
    try {
        return QString::fromStdString(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (...) {
        return QStringLiteral("{}");
    }
}

QString alertTitle(const QString& site)
{
    return VaultL::t(QStringLiteral("Fill a card on ") + site + QLatin1Char('?'),
        QStringLiteral("ملء بطاقة على ") + outside(site) + QStringLiteral("؟"));
}

QString alertDetail(const std::optional<VaultCardUses::PageTotal>& total, const QString& browser)
{
    // The sentence about the total appears only when one was found in the page's text.
    QString detail;
    if (total)
        detail = VaultL::t(QStringLiteral("The checkout shows ") + totalText(*total) + QStringLiteral(". "),
            QStringLiteral("صفحة الدفع تعرض ") + outside(totalText(*total)) + QStringLiteral(". "));
    return detail
        + VaultL::t(QStringLiteral("Asked by ") + browser + QStringLiteral(". Rariv fills it after the password check."),
            QStringLiteral("طلبه ") + outside(browser) + QStringLiteral(". تملؤها الخزنة بعد التحقق بكلمة المرور."));
}

QNAlertDialog* makeAlert(const QList<VaultEntry>& cards, int selected, const QString& site,
    const std::optional<VaultCardUses::PageTotal>& total, const QString& browser, QWidget* parent)
{
    QNAlertDialog* alert = QNAlert::make(alertTitle(site), alertDetail(total, browser),
        VaultL::t(QStringLiteral("Fill"), QStringLiteral("املأ")), VaultL::t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
        false, QNTone::info, parent);
    auto* menu = new QComboBox;
    // choose finds the menu by this name; under another name the person's change of card would go
    // unnoticed and the preselected one would be filled.
    menu->setObjectName(QStringLiteral("cardMenu"));
    menu->setFixedSize(menuWidth, menuHeight);
    menu->setAccessibleName(VaultL::t(QStringLiteral("Card"), QStringLiteral("البطاقة")));
    for (const VaultEntry& card : cards)
        menu->addItem(menuTitle(card));
    menu->setCurrentIndex(selected);
    alert->setAccessory(menu);
    return alert;
}

// The checks run from the vault's state to the page to the cards, so a locked vault tells the
// asker nothing about whether it holds cards.
void handle(const CardFillHooks& hooks, const QStringList& args, const QString& browser, bool allowAll,
    LocalBridge::Reply reply)
{
    VaultSession* session = sessionOf(hooks);
    if (!session || !session->isUnlocked())
        return reply(error(lockedText()));
    // The first argument is a bare host, so a scheme is put before it to make an address that
    // VaultSites can read.
    const std::optional<QString> site
        = args.isEmpty() ? std::nullopt : VaultSites::site(QStringLiteral("https://") + args.first().toLower());
    // A bare word is no shop: a site needs a dot.
    if (!site || !site->contains(QLatin1Char('.')))
        return reply(error(VaultL::t(QStringLiteral("That page has no site to fill a card on."),
            QStringLiteral("هذه الصفحة بلا موقع لملء بطاقة عليه."))));
    const QList<VaultEntry> offered = cards(session->snapshot().entries);
    if (offered.isEmpty())
        return reply(error(VaultL::t(QStringLiteral("No bank cards in your Rariv yet. Add one in Quenor Rariv."),
            QStringLiteral("لا توجد بطاقات مصرفية في خزنتك بعد. أضف واحدة في Quenor Rariv."))));
    // The optional second argument is the page's text, cut to its first 600 characters before a
    // total is looked for. No total doesn't stop the fill.
    const std::optional<VaultCardUses::PageTotal> total
        = args.size() >= 2 ? VaultCardUses::amount(args.at(1).left(pageTextRead)) : std::nullopt;
    // Takes the first card in stored order, not the one last used on this site, and shows neither
    // the alert nor the presence check.
    if (allowAll)
        return finish(hooks, offered.first(), *site, total, reply, false);
    auto task = choose(hooks, offered, *site, total, browser, std::move(reply));
    Q_UNUSED(task);
}

CardFillHooks appHooks()
{
    CardFillHooks hooks;
    hooks.session = [] { return &VaultSession::shared(); };
    hooks.presence = [](QString reason) { return PresenceCheck::shared().confirm(std::move(reason)); };
    hooks.window = BridgeWindow::front;
    hooks.used = [](const QUuid& id) { RecentUse::note(id); };
    return hooks;
}

const CardFillHooks& installedHooks()
{
    return FamilyHooks<CardFillHooks>::installed();
}

void install(CardFillHooks hooks)
{
    // The handler shares ownership of the hooks, so they stay alive for as long as the slot holds
    // it, even if the installed set is replaced or cleared.
    LocalBridge::families().card = [hooks = FamilyHooks<CardFillHooks>::put(std::move(hooks))](
                                       const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
        handle(*hooks, routed.request.args, routed.name, routed.allowAll, std::move(reply));
    };
}

void remove()
{
    // The slot is emptied first, so no new request reaches the family once its hooks are cleared.
    LocalBridge::families().card = nullptr;
    FamilyHooks<CardFillHooks>::clear();
}

} // namespace CardUseNote

RARIV_INSTALLED(CardUseNote::installedHooks())
