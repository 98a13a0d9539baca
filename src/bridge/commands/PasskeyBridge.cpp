/*
 * Creates passkeys for sites and signs in with them on a browser's behalf. handle checks the site,
 * gets the vault open and hands over to create or get. Both follow the same order: decode the
 * arguments, ask the person, confirm presence, and only then make or use a key and reply. A
 * "fallback" reply is an ordinary answer, not an error, and stands for leaving the request to the
 * browser's own passkeys. Everything outside, from the vault's entries to the alert, is reached
 * through PasskeyHooks, which the coroutines copy because they outlive the call.
 */
#include "bridge/commands/PasskeyBridge.h"

#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "bridge/BridgeLaunch.h"
#include "bridge/answers/BridgeReply.h"
#include "bridge/commands/FamilyHooks.h"
#include "bridge/commands/VaultPasskey.h"
#include "core/VaultError.h"
#include "core/account/VaultSpace.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "platform/Codec.h"
#include "platform/SeamSlots.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <QSet>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

const QString notUnderstood = QStringLiteral("That passkey request wasn't understood.");
const QString cancelled = QStringLiteral("Cancelled.");
const QString fallback = QStringLiteral("fallback");
// The exact length the decoded hash must have in both commands; any other length is answered as
// not understood.
constexpr int hashSize = 32;
// Limits the account buttons in one alert. With the browser's own and Cancel that makes five at
// most.
constexpr int maxOffered = 3;

using BridgeReply::out;

using BridgeReply::error;

// Padding is optional on reading, as the extension may write either form.
std::optional<QByteArray> bytes(const QString& text)
{
    return Codec::fromBase64urlEitherAlphabet(text);
}

// A comma-joined id list: empty pieces and pieces that do not decode are dropped.
QList<QByteArray> ids(const QString& text)
{
    QList<QByteArray> list;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto id = bytes(piece))
            list.append(*id);
    }
    return list;
}

// Every value is written as base64url text. Starting from object() makes an empty list come out as
// "{}" rather than "null", and ordered_json keeps the keys in the order given.
QString json(std::initializer_list<std::pair<const char*, QByteArray>> values)
{
    Json object = Json::object();
    for (const auto& [key, value] : values)
        object[key] = Codec::base64url(value).toStdString();
    return QString::fromStdString(object.dump());
}

// What the site needs to register the key: its id, the attestation and the public half. The
// private key is not among the values.
QString createdJson(const VaultPasskey::Made& made)
{
    return json({{"id", made.passkey.credentialID}, {"attestationObject", made.attestationObject},
        {"authenticatorData", made.passkey.authenticatorData(true)}, {"publicKey", made.passkey.publicKeySPKI()}});
}

// The user handle is the one the site gave when the passkey was made, so the site can tell whose
// account is signing in.
QString signedJson(const VaultPasskey& passkey, const VaultPasskey::Assertion& signed_)
{
    return json({{"id", passkey.credentialID}, {"authenticatorData", signed_.authenticatorData},
        {"signature", signed_.signature}, {"userHandle", passkey.userHandle}});
}

double now(const PasskeyHooks& hooks)
{
    return hooks.browser.clock.since2001();
}

// Without the hook there are no entries: create then finds no passkey to exclude, and get has only
// the incoming ones to offer.
QList<VaultEntry> entries(const PasskeyHooks& hooks)
{
    return hooks.browser.entries ? hooks.browser.entries() : QList<VaultEntry>();
}

QString browsersOwn(const QString& browser)
{
    return VaultL::t(QStringLiteral("Use ") + browser + QStringLiteral("'s own"),
        QStringLiteral("استخدم ما في ") + VaultL::isolated(browser));
}

QString cancel()
{
    return VaultL::t(QStringLiteral("Cancel"), QStringLiteral("إلغاء"));
}

// Gives the index of the pressed button. allowAll answers 0 without asking, so the first button
// must always be the one that goes ahead. Without an ask hook the answer is -1, which both callers
// treat as cancelled.
QCoro::Task<int> asked(const PasskeyHooks& hooks, bool allowAll, QString title, QString detail, QStringList buttons)
{
    if (allowAll)
        co_return 0;
    if (!hooks.ask)
        co_return -1;
    co_return co_await hooks.ask(std::move(title), std::move(detail), std::move(buttons));
}

// Arguments in order: site, user name, user handle, hash and, optionally, the ids of passkeys the
// site already knows. The coroutine replies exactly once on each path, and reports success only
// after the passkey is saved.
QCoro::Task<void> create(PasskeyHooks hooks, QStringList args, QString browser, bool verified, bool allowAll,
    LocalBridge::Reply reply)
{
    // Fewer than four arguments leave both values unset, so the one test below covers missing,
    // undecodable and wrongly sized input, and args.at(0) and args.at(1) are then within range.
    const std::optional<QByteArray> handle = args.size() >= 4 ? bytes(args.at(2)) : std::nullopt;
    const std::optional<QByteArray> hash = args.size() >= 4 ? bytes(args.at(3)) : std::nullopt;
    if (!handle || !hash || hash->size() != hashSize)
        co_return reply(error(notUnderstood));
    const QString site = args.at(0).toLower();
    const QString user = args.at(1);
    const QList<QByteArray> exclude = args.size() > 4 ? ids(args.at(4)) : QList<QByteArray>();
    // A passkey for this site that is on the exclude list means the account already has one here.
    // It is answered before any alert, so the person isn't asked to save a second.
    if (!exclude.isEmpty()) {
        for (const VaultPasskey::Found& found : VaultPasskey::find(entries(hooks), site)) {
            if (exclude.contains(found.second.credentialID))
                co_return reply(error(QStringLiteral("exists")));
        }
    }

    const QString forUser = user.isEmpty() ? QString() : QStringLiteral(" for ") + user;
    const QString forUserAr = user.isEmpty() ? QString() : QStringLiteral(" لـ ") + VaultL::isolated(user);
    const QString title = VaultL::t(QStringLiteral("Save a passkey for ") + site + QStringLiteral(" in Quenor Rariv?"),
        QStringLiteral("حفظ مفتاح مرور لـ ") + VaultL::isolated(site) + QStringLiteral(" في Quenor Rariv؟"));
    const QString detail = VaultL::t(browser + QStringLiteral(" asks for a new passkey") + forUser
            + QStringLiteral(". It's kept locked in your Rariv, on this computer and in the phone app; the site keeps "
                             "only its public half."),
        QStringLiteral("يطلب ") + VaultL::isolated(browser) + QStringLiteral(" مفتاح مرور جديداً") + forUserAr
            + QStringLiteral(". يُحفظ مقفلاً في خزنتك، على هذا الحاسوب وفي تطبيق الهاتف؛ ولا يحتفظ الموقع إلا بنصفه "
                             "العام."));
    QStringList buttons;
    // The order fixes the meaning of the answer below: 0 saves, 1 leaves it to the browser, 2 is
    // Cancel.
    buttons << VaultL::t(QStringLiteral("Save in Quenor Rariv"), QStringLiteral("احفظ في Quenor Rariv"))
            << browsersOwn(browser) << cancel();
    const int answer = co_await asked(hooks, allowAll, title, detail, buttons);
    if (answer == 1)
        co_return reply(out(fallback));
    // Covers Cancel as well as -1, a question that couldn't be asked.
    if (answer != 0)
        co_return reply(error(cancelled));
    const QString reason = VaultL::t(QStringLiteral("Quenor Rariv is trying to save a passkey for ") + site
            + QStringLiteral("."),
        QStringLiteral("يحاول Quenor Rariv حفظ مفتاح مرور لـ ") + VaultL::isolated(site) + QStringLiteral("."));
    // The check is passed over when the person has just unlocked the vault for this request, or
    // under allowAll; otherwise a refusal ends here, before any key is made.
    const bool present = co_await PresenceCheck::confirmUnless(verified || allowAll, hooks.confirm, reason);
    if (!present)
        co_return reply(error(cancelled));

    // The new key lives only in this frame until it is saved; on any failure it is dropped (and
    // wiped) with it, and the site never hears of it.
    const VaultPasskey::Made made = VaultPasskey::make(site, user, *handle, *hash, now(hooks));
    // Held outside the try block because the saved entry is still needed after it.
    std::optional<VaultEntry> saved;
    try {
        // Thrown rather than answered here, so a missing vault gives the same reply as any other
        // VaultError caught below.
        if (!hooks.browser.vaultSpace)
            throw VaultError::locked();
        const VaultSpace space = co_await hooks.browser.vaultSpace();
        // Only live entries of the space being written to are candidates. Entries from other
        // spaces are left out, as the save below goes to this one.
        QList<VaultEntry> own;
        for (const VaultEntry& entry : entries(hooks)) {
            if (entry.space == QLatin1String("vault") && !entry.trashed)
                own.append(entry);
        }
        // The plan holds the record to write and, where the passkey goes into an existing entry,
        // the entry it replaces.
        VaultPasskey::Save plan = VaultPasskey::record(made.passkey, own, browser, now(hooks));
        const VaultEntry written = co_await space.save(std::move(plan.record), plan.replacing);
        saved = written;
    } catch (const VaultError& e) {
        co_return reply(error(e.description()));
    } catch (...) {
        co_return reply(error(QStringLiteral("Couldn't save the passkey.")));
    }
    if (hooks.noteUsed)
        hooks.noteUsed(*saved);
    if (hooks.browser.refresh) {
        try {
            co_await hooks.browser.refresh();
        } catch (...) {
            // Saved already; a failed refresh only delays seeing it.
        }
    }
    // Sent only now, so the site never registers a public key whose private half wasn't kept.
    reply(out(createdJson(made)));
    if (hooks.notice && !allowAll)
        hooks.notice(VaultL::t(QStringLiteral("Passkey for ") + site + QStringLiteral(" saved in your Rariv."),
            QStringLiteral("حُفظ مفتاح المرور لـ ") + VaultL::isolated(site) + QStringLiteral(" في خزنتك.")));
}

// Arguments in order: site, hash and, optionally, the ids of the passkeys the site accepts. Unlike
// create, this one also searches the incoming entries, so their passkeys can sign in too.
QCoro::Task<void> get(
    PasskeyHooks hooks, QStringList args, QString browser, bool verified, bool allowAll, LocalBridge::Reply reply)
{
    const std::optional<QByteArray> hash = args.size() >= 2 ? bytes(args.at(1)) : std::nullopt;
    if (!hash || hash->size() != hashSize)
        co_return reply(error(notUnderstood));
    const QString site = args.at(0).toLower();
    const QList<QByteArray> allow = args.size() > 2 ? ids(args.at(2)) : QList<QByteArray>();

    QList<VaultEntry> searched = entries(hooks);
    if (hooks.incoming)
        searched += hooks.incoming();
    QList<VaultPasskey::Found> offered;
    // The limit counts only passkeys that pass the allow list: if the first four found aren't
    // accepted and the fifth is, the fifth is still offered. With no allow list, the first three
    // found are taken.
    for (VaultPasskey::Found& found : VaultPasskey::find(searched, site)) {
        if (offered.size() == maxOffered)
            break;
        if (allow.isEmpty() || allow.contains(found.second.credentialID))
            offered.append(std::move(found));
    }
    // With nothing to offer, the browser takes over without the person seeing an alert.
    if (offered.isEmpty())
        co_return reply(out(fallback));

    // The account buttons come first, so an answer below offered.size() is also the index of the
    // chosen passkey. A single account gets a "Sign in" button and is named in the detail instead.
    // A passkey with no user name is shown by its entry's title.
    QStringList buttons;
    QString detail;
    if (offered.size() == 1) {
        const VaultPasskey::Found& only = offered.first();
        const QString account = only.second.userName.isEmpty() ? only.first.record.title : only.second.userName;
        detail = VaultL::t(QStringLiteral("As ") + account + QStringLiteral(", with the passkey in your Rariv."),
            QStringLiteral("باسم ") + VaultL::isolated(account) + QStringLiteral("، بمفتاح المرور الذي في خزنتك."));
        buttons.append(VaultL::t(QStringLiteral("Sign in"), QStringLiteral("سجّل الدخول")));
    } else {
        detail = VaultL::t(QStringLiteral("Choose the account."), QStringLiteral("اختر الحساب."));
        for (const VaultPasskey::Found& found : offered)
            buttons.append(found.second.userName.isEmpty() ? found.first.record.title : found.second.userName);
    }
    buttons << browsersOwn(browser) << cancel();
    const QString title = VaultL::t(QStringLiteral("Sign in to ") + site + QStringLiteral(" with your passkey?"),
        QStringLiteral("تسجيل الدخول إلى ") + VaultL::isolated(site) + QStringLiteral(" بمفتاح المرور؟"));
    const int answer = co_await asked(hooks, allowAll, title, detail, buttons);
    // The button after the accounts is the browser's own. With two accounts, 0 and 1 sign in, 2
    // falls back, and 3 is Cancel.
    if (answer == offered.size())
        co_return reply(out(fallback));
    // After this test the answer lies between 0 and offered.size() - 1, which offered.at below
    // relies on.
    if (answer < 0 || answer > offered.size())
        co_return reply(error(cancelled));
    const QString reason = VaultL::t(
        QStringLiteral("Quenor Rariv is trying to sign in to ") + site + QStringLiteral(" with your passkey."),
        QStringLiteral("يحاول Quenor Rariv تسجيل الدخول إلى ") + VaultL::isolated(site) + QStringLiteral(" بمفتاح المرور."));
    const bool present = co_await PresenceCheck::confirmUnless(verified || allowAll, hooks.confirm, reason);
    if (!present)
        co_return reply(error(cancelled));

    // Signing waits until the choice and the presence check are both done. If no signature can be
    // made, the browser gets the same reply as for a cancel, and the entry isn't noted as used.
    const VaultPasskey::Found& chosen = offered.at(answer);
    const std::optional<VaultPasskey::Assertion> signed_ = chosen.second.assertion(*hash);
    if (!signed_)
        co_return reply(error(cancelled));
    if (hooks.noteUsed)
        hooks.noteUsed(chosen.first);
    reply(out(signedJson(chosen.second, *signed_)));
}

} // namespace

namespace PasskeyBridge {

// handle takes any command other than passkeyCreate as passkeyGet, so a command should be tested
// here before it is passed on.
bool serves(const QString& command)
{
    return command == QLatin1String("passkeyCreate") || command == QLatin1String("passkeyGet");
}

void handle(const PasskeyHooks& hooks, const QString& command, const QStringList& args, const QString& browser,
    bool allowAll, LocalBridge::Reply reply)
{
    // A missing site reads as empty text here, so this line is sound even for a request without
    // arguments. The check comes before the unlock, so nobody is asked to open the vault for a
    // site that would be turned away anyway.
    const QString rp = args.value(0).toLower();
    if (!(VaultPasskey::allowed(rp, rp) || rp == QLatin1String("localhost")))
        return reply(error(QStringLiteral("That site can't use passkeys.")));
    // Must be read before the unlock below, after which the vault is open either way. A vault that
    // was locked means the person proves themselves by opening it, and the later presence check is
    // then passed over.
    const bool verified = !(hooks.browser.unlocked && hooks.browser.unlocked());
    // The callback holds copies of the hooks, the arguments and the reply, as it may run after
    // handle has returned.
    BrowserUnlock::unlock(hooks.browser, [=](bool open) {
        if (!open)
            return reply(error(QStringLiteral("Your Rariv stayed locked.")));
        if (command == QLatin1String("passkeyCreate")) {
            auto task = create(hooks, args, browser, verified, allowAll, reply);
            Q_UNUSED(task);
        } else {
            auto task = get(hooks, args, browser, verified, allowAll, reply);
            Q_UNUSED(task);
        }
    });
}

// Return presses the first button and Escape the last, so callers put the action first and Cancel
// at the end. An empty list adds no buttons and sets no keys.
QNAlertDialog* alert(const QString& title, const QString& detail, const QStringList& buttons, QWidget* parent)
{
    auto* made = new QNAlertDialog(title, detail, parent);
    made->setStyle(QNAlertDialog::Style::informational);
    for (const QString& button : buttons)
        made->addButton(button);
    const QList<QNButton*> added = made->buttons();
    if (!added.isEmpty()) {
        made->setKey(added.first(), QKeySequence(Qt::Key_Return));
        made->setKey(added.last(), QKeySequence(Qt::Key_Escape));
    }
    return made;
}

QCoro::Task<int> ask(QString title, QString detail, QStringList buttons)
{
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate)
        delegate->showMain();
    // On its own, above other programs' windows: the request comes from the browser in front.
    QNAlertDialog* made = alert(title, detail, buttons);
    made->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int response = co_await QNAlert::answerOf(made, nullptr);
    // Turns the dialog's response into an index from 0, so the first button gives 0 as create and
    // get expect.
    co_return response - QNAlertDialog::firstButton;
}

PasskeyHooks liveHooks()
{
    PasskeyHooks hooks;
    hooks.browser = BridgeLaunch::browserHooks();
    hooks.incoming = [] { return VaultSession::shared().snapshot().incoming; };
    hooks.ask = ask;
    hooks.confirm = [](QString reason) { return PresenceCheck::shared().confirm(std::move(reason)); };
    hooks.noteUsed = [](const VaultEntry& entry) {
        // Noting the use is optional: when no password saving is installed, the step is skipped.
        if (PasswordSaving* saving = BrowserFamilies::installed())
            saving->noteUsed(entry);
    };
    hooks.notice = [](QString text) { Toast::show(text, QStringLiteral("person.badge.key.fill")); };
    return hooks;
}

const PasskeyHooks& installedHooks()
{
    return FamilyHooks<PasskeyHooks>::installed();
}

void install(PasskeyHooks hooks)
{
    LocalBridge::families().passkeys = [hooks = FamilyHooks<PasskeyHooks>::put(std::move(hooks))](
                                           const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
        // The browser named in the questions is the request's own `via` when it has one, otherwise
        // the routed name.
        handle(*hooks, routed.request.command, routed.request.args, routed.request.via.value_or(routed.name),
            routed.allowAll, std::move(reply));
    };
}

void remove()
{
    // Emptying the slot comes first, so that no request arrives between that and the clearing of
    // the hooks.
    LocalBridge::families().passkeys = nullptr;
    FamilyHooks<PasskeyHooks>::clear();
}

} // namespace PasskeyBridge

RARIV_INSTALLED(PasskeyBridge::installedHooks())
