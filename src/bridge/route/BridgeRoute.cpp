// The route: which family serves a command, who may send it, what happens while the Rariv is
// locked, and the access gate for everything else.
#include "bridge/server/LocalBridge.h"

#include "bridge/answers/BridgeReply.h"
#include "bridge/answers/VaultBridgeAnswers.h"
#include "bridge/commands/VaultStatements.h"
#include "bridge/gate/VaultAlwaysAllow.h"
#include "bridge/log/BridgeAccess.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "platform/TimerWait.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

using BridgeReply::error;

using BridgeReply::out;

const QString lockedText = QStringLiteral("Your Rariv is locked. Unlock Quenor Rariv, then try again.");
const QString stillLocked = QStringLiteral("Your Rariv is still locked.");
const QString notAllowed = QStringLiteral("Not allowed.");
const QString refused = QStringLiteral("Not allowed in Quenor Rariv.");
const QString unknownCommand = QStringLiteral("Unknown command.");
const QString busy
    = QStringLiteral("Quenor Rariv is asking about another request. Answer it there, then try again.");

bool in(const QString& command, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (command == QLatin1String(name))
            return true;
    }
    return false;
}

bool isInline(const QString& c)
{
    return in(
        c, {"items", "item", "changes", "edit", "reveal", "edit-secret", "sign-in", "new-login", "save-membership"});
}

bool isMetadataOnly(const QString& c)
{
    return in(c, {"items", "item", "changes"});
}

bool isAgent(const QString& c)
{
    return in(c, {"code-wait", "code-arrived", "code-fill", "totp-fill", "approve", "code-waiting"});
}

// Runs a family's handler, or says the command is not known when nothing serves it yet.
void hand(const LocalBridge::Handler& handler, const LocalBridge::Routed& routed, const LocalBridge::Reply& reply)
{
    if (handler)
        handler(routed, reply);
    else
        reply(error(unknownCommand));
}

QString howFor(BridgeGate::Choice choice)
{
    switch (choice) {
    case BridgeGate::Choice::always:
        return QStringLiteral("Always allowed");
    case BridgeGate::Choice::tenMinutes:
        return QStringLiteral("Allowed for 10 minutes");
    default:
        return QStringLiteral("Allowed");
    }
}

} // namespace

LocalBridge::Hooks LocalBridge::liveHooks()
{
    // The application fills these in when it starts the bridge (BridgeLaunch).
    return {};
}

VaultAlwaysAllow& LocalBridge::alwaysAllow() const
{
    return m_always ? *m_always : BridgeAccess::always();
}

double LocalBridge::now() const
{
    return m_hooks.clock.since2001();
}

bool LocalBridge::unlocked() const
{
    return m_hooks.unlocked && m_hooks.unlocked();
}

QList<VaultEntry> LocalBridge::entries() const
{
    return m_hooks.entries ? m_hooks.entries() : QList<VaultEntry>();
}

QString LocalBridge::callerKey(const Routed& routed) const
{
    return routed.caller.known ? rawValue(*routed.caller.known) : routed.tool;
}

QCoro::Task<void> LocalBridge::route(Routed routed, Reply reply)
{
    const QString& command = routed.request.command;
    const bool own = routed.caller.ownHelper;
    const bool via = routed.request.via.has_value();
    const bool allowAll = routed.allowAll;
    const Families& family = families();

    if (in(command, {"peek", "unlock"})) {
        if (!(allowAll || own) || !(via || allowAll))
            co_return reply(error(notAllowed));
        co_return hand(family.browserUnlock, routed, reply);
    }
    if (in(command, {"logins", "card"}) && !unlocked() && !allowAll && own) {
        // No co_await inside a conditional expression (GCC 12 destroys its temporaries twice).
        bool opened = false;
        if (m_hooks.unlock)
            opened = co_await m_hooks.unlock();
        if (!opened || !unlocked())
            co_return reply(error(stillLocked));
    }
    if (in(command, {"check", "save", "never", "dismiss", "generate", "signedInWith"})) {
        if (!(allowAll || own) || !via)
            co_return reply(error(notAllowed));
        co_return hand(family.passwordSaving, routed, reply);
    }
    if (in(command, {"passkeyCreate", "passkeyGet", "card"})) {
        if (!(allowAll || own) || !(via || allowAll))
            co_return reply(error(notAllowed));
        if (!via)
            routed.name = QStringLiteral("the demo");
        co_return hand(command == QLatin1String("card") ? family.card : family.passkeys, routed, reply);
    }
    if (isInline(command)) {
        if (!unlocked())
            co_return reply(error(lockedText));
        if (!routed.caller.known && !allowAll)
            co_return reply(error(QStringLiteral("Only Quenor apps can show or change items this way.")));
        if (!isMetadataOnly(command)) {
            if (!routed.caller.known)
                routed.name = QStringLiteral("Quenor app");
            co_return hand(family.inlineItems, routed, reply);
        }
    }
    // Commands for the maker's apps alone while unlocked; where every caller is allowed, an unknown
    // one goes on under `standIn`. The refusal, when there is one.
    auto makersAppsOnly = [&](const QString& refusal, const QString& standIn) -> std::optional<QString> {
        if (!unlocked())
            return lockedText;
        if (!routed.caller.known) {
            if (!allowAll)
                return refusal;
            routed.name = standIn;
        }
        return std::nullopt;
    };
    if (command == QLatin1String("share")) {
        if (const std::optional<QString> refusal = makersAppsOnly(
                QStringLiteral("Only Quenor apps can ask Rariv to share."), QStringLiteral("A Quenor app")))
            co_return reply(error(*refusal));
        co_return hand(family.share, routed, reply);
    }
    if (isAgent(command)) {
        if (const std::optional<QString> refusal
            = makersAppsOnly(QStringLiteral("Only Quenor apps can do this."), QStringLiteral("Quenor app")))
            co_return reply(error(*refusal));
        co_return hand(family.agent, routed, reply);
    }
    co_await gate(std::move(routed), std::move(reply));
}

QCoro::Task<void> LocalBridge::gate(Routed routed, Reply reply)
{
    const QString command = routed.request.command;
    const QStringList& args = routed.request.args;
    // A command that nothing behind the gate answers is no reason to ask anyone.
    if (!in(command, {"list", "fields", "file", "get", "otp", "logins", "grant", "env", "drive-token", "connect",
            "unlock-pdf", "items", "item", "changes"}))
        co_return reply(error(unknownCommand));
    VaultAlwaysAllow& always = alwaysAllow();
    const std::optional<KnownCaller> caller = routed.caller.known;
    auto decide = [&] {
        const bool givesSecret = command == QLatin1String("get") && VaultBridgeAnswers::getGivesSecret(args, entries());
        return BridgeGate::decide(command, caller, unlocked(), always, givesSecret);
    };
    BridgeGate::Step step = decide();
    switch (step.kind) {
    case BridgeGate::Step::Case::refuse:
        co_return reply(error(step.message));
    case BridgeGate::Step::Case::locked:
        co_return reply(error(lockedText));
    case BridgeGate::Step::Case::connected:
        BridgeAccess::record(command, args, routed.name, QStringLiteral("Always allowed"));
        co_return reply(out(QStringLiteral("connected")));
    case BridgeGate::Step::Case::allow:
    case BridgeGate::Step::Case::ask:
        break;
    }

    // Checks that come before any panel.
    if (command == QLatin1String("unlock-pdf")) {
        if (!m_statementLimit.take(callerKey(routed), now()))
            co_return reply(error(QStringLiteral("Too many statements at once. Try again in a minute.")));
        try {
            routed.statement = VaultStatements::read(args.value(0));
        } catch (const VaultStatements::Refused& problem) {
            co_return reply(error(problem.description()));
        }
    }
    if (command == QLatin1String("drive-token")) {
        const auto provider = args.isEmpty() ? std::nullopt : fromRaw<DriveProvider>(args.first());
        if (!provider)
            co_return reply(error(QStringLiteral("Say which drive: google, microsoft or dropbox.")));
        // Whether a sign-in exists is told before anyone is asked, so it is what a program could
        // use to try out the person's accounts: counted per caller, as checks of passwords are.
        if (!m_guessLimit.take(callerKey(routed), now()))
            co_return reply(error(QStringLiteral("Too many tries. Try again in a minute.")));
        const std::shared_ptr<VaultDrives> drives = m_hooks.drives ? m_hooks.drives : std::make_shared<NoDrives>();
        // The sign-ins are read once after launch; a request that comes first waits for them.
        QCoro::Task<void> reading = drives->ready();
        co_await reading;
        if (!drives->canSignIn(*provider))
            co_return reply(error(DriveError(DriveError::Case::notSetUp, *provider).description()));
        const std::optional<QString> account = args.size() >= 2 ? std::optional<QString>(args.at(1)) : std::nullopt;
        if (!drives->hasSignIn(*provider, account)) {
            Json answer = error(DriveError(DriveError::Case::notSignedIn, *provider).description());
            answer["signIn"] = "settings";
            reply(answer);
            if (!routed.allowAll && m_hooks.offerSignIn)
                m_hooks.offerSignIn(*provider, routed.name);
            co_return;
        }
    }

    if (step.kind == BridgeGate::Step::Case::allow)
        co_return co_await serve(std::move(routed), BridgeGate::Choice::always, true, std::move(reply));
    if (routed.allowAll)
        co_return co_await serve(std::move(routed), BridgeGate::Choice::once, false, std::move(reply));

    // A tampered caller is a stranger each time: its key is its own process, and no allowance is
    // kept for it or found for it.
    const bool stranger = routed.caller.tampered;
    const QString key = BridgeGate::allowanceKey(caller,
        stranger ? routed.tool + QStringLiteral("\ntampered ") + routed.caller.process : routed.tool, command, args);
    auto allowed = [&] {
        return !stranger && BridgeGate::takesAllowance(command) && m_allowed.contains(key)
            && m_allowed.value(key) > now();
    };
    auto cooling = [&] { return m_refusedUntil.value(callerKey(routed), -1) > now(); };
    // During the pause after "Don't allow" each command hears its own refusal.
    auto refuse = [&] { return command == QLatin1String("connect") ? out(BridgeGate::connectAnswer(BridgeGate::Choice::no)) : error(refused); };
    // The pause after "Don't allow" holds for every command of that program, allowed or not.
    if (cooling())
        co_return reply(refuse());
    if (allowed())
        co_return co_await serve(std::move(routed), BridgeGate::Choice::tenMinutes, false, std::move(reply));

    // A request whose turn does not come soon is told so, rather than left to wait unseen.
    const bool myTurn = co_await waitTurn();
    if (!myTurn)
        co_return reply(error(busy));
    // Much may have changed while earlier panels were up: the person may have locked the Rariv,
    // allowed this program for ten minutes or always, or refused it; the peer may have gone.
    // The bridge may close while the person is being asked (the application quits, a test ends):
    // the turn then has no one to pass to, and nothing of the bridge is touched again.
    struct Turn {
        QPointer<LocalBridge> bridge;
        bool held = true;
        void end()
        {
            if (std::exchange(held, false) && bridge)
                bridge->endTurn();
        }
        ~Turn() { end(); }
    } turn {this};
    if (!routed.alive || !routed.alive())
        co_return;
    step = decide();
    if (step.kind == BridgeGate::Step::Case::locked)
        co_return reply(error(lockedText));
    if (step.kind == BridgeGate::Step::Case::refuse)
        co_return reply(error(step.message));
    if (step.kind == BridgeGate::Step::Case::allow || step.kind == BridgeGate::Step::Case::connected)
        co_return co_await serve(std::move(routed), BridgeGate::Choice::always, true, std::move(reply));
    if (cooling())
        co_return reply(refuse());
    if (allowed())
        co_return co_await serve(std::move(routed), BridgeGate::Choice::tenMinutes, false, std::move(reply));

    AskPanel::Question question;
    question.command = command;
    question.args = args;
    question.caller = caller;
    question.name = routed.name;
    question.tool = routed.tool;
    if (!caller && routed.request.via && routed.caller.ownHelper)
        question.browser = *routed.request.via;
    question.offerAlways = step.offerAlways;
    question.stranger = stranger;
    question.throughHelper = routed.caller.throughHelper;
    // The panel names the item as the vault holds it (a request for "Local" is served the one
    // item "Local long"), and no item when the vault holds none by that name.
    const auto named = VaultBridgeAnswers::named(command, args, entries());
    if (named.kind == VaultBridgeAnswers::Named::Case::held && !question.args.isEmpty())
        question.args[0] = named.title;
    question.heldNothing = named.kind == VaultBridgeAnswers::Named::Case::none;
    // A caller that goes while it is asked closes its panel; whatever answer still comes grants
    // nothing (no allowance, no always-allow, nothing handed out or recorded).
    const auto cancel = std::make_shared<AskPanel::Cancel>();
    question.cancel = cancel;
    if (routed.whenGone)
        routed.whenGone([cancel] { (*cancel)(); });
    BridgeGate::Choice choice = BridgeGate::Choice::no;
    if (m_hooks.ask)
        choice = co_await m_hooks.ask(question);
    if (!turn.bridge)
        co_return;
    turn.end();
    if (cancel->cancelled || (routed.alive && !routed.alive()))
        co_return;
    if (choice == BridgeGate::Choice::tenMinutes && !stranger)
        m_allowed.insert(key, now() + BridgeGate::tenMinutes);
    if (choice == BridgeGate::Choice::no)
        m_refusedUntil.insert(callerKey(routed), now() + refusedPause);
    co_await serve(std::move(routed), choice, false, std::move(reply));
}

QCoro::Task<void> LocalBridge::serve(Routed routed, BridgeGate::Choice choice, bool wasAllow, Reply reply)
{
    const QString command = routed.request.command;
    const QStringList args = routed.request.args;
    if (!wasAllow)
        BridgeGate::apply(choice, routed.caller.known, alwaysAllow(), now());

    if (command == QLatin1String("connect")) {
        if (choice != BridgeGate::Choice::no)
            BridgeAccess::record(command, args, routed.name,
                choice == BridgeGate::Choice::always ? QStringLiteral("Always allowed")
                                                     : QStringLiteral("Allowed once"));
        co_return reply(out(BridgeGate::connectAnswer(choice)));
    }
    if (choice == BridgeGate::Choice::no)
        co_return reply(error(refused));
    // An answer given after a panel reads the vault as it is now: locked meanwhile means locked.
    if (!unlocked())
        co_return reply(error(lockedText));
    if (command == QLatin1String("unlock-pdf")) {
        const QString how
            = choice == BridgeGate::Choice::always ? QStringLiteral("Always allowed") : QStringLiteral("Allowed once");
        co_return co_await openStatement(std::move(routed.statement), args.value(0), args.mid(1).join(QLatin1Char(' ')),
            routed.name, how, reply);
    }
    if (isMetadataOnly(command))
        co_return hand(families().inlineItems, routed, reply);

    if (m_hooks.touched)
        m_hooks.touched();
    const VaultBridgeAnswers::Answer answer = VaultBridgeAnswers::answer(command, args, entries(), now(), &VaultBridgeAnswers::kept());
    if (answer.error)
        co_return reply(error(*answer.error));
    using Defer = VaultBridgeAnswers::Answer::Defer;
    // Until the grants of spaces are built, "grant" is a command nothing serves: nothing recorded.
    if (answer.defer == Defer::grant && !m_hooks.grantPayload)
        co_return reply(error(unknownCommand));
    BridgeAccess::record(command, args, routed.name, howFor(choice));

    switch (answer.defer) {
    case Defer::none:
        co_return reply(out(answer.out.value_or(QString())));
    case Defer::file:
        co_return co_await handOut(*answer.entry, reply);
    case Defer::grant: {
        try {
            const QByteArray payload = co_await m_hooks.grantPayload(QStringLiteral("git"));
            if (m_hooks.refresh)
                co_await m_hooks.refresh();
            co_return reply(out(QString::fromUtf8(payload)));
        } catch (const VaultError& e) {
            co_return reply(error(e.description()));
        } catch (const std::exception& e) {
            co_return reply(error(QString::fromUtf8(e.what())));
        }
    }
    case Defer::driveToken: {
        const std::shared_ptr<VaultDrives> drives = m_hooks.drives ? m_hooks.drives : std::make_shared<NoDrives>();
        const std::optional<QString> account = args.size() >= 2 ? std::optional<QString>(args.at(1)) : std::nullopt;
        try {
            const DriveToken token = co_await drives->token(*answer.provider, account, now());
            Json answerJson = out(token.access);
            answerJson["expires"] = VaultBridgeAnswers::isoDate(token.expires).toStdString();
            answerJson["scope"] = DriveProviders::readScope(*answer.provider).toStdString();
            co_return reply(answerJson);
        } catch (const DriveError& e) {
            co_return reply(error(e.description()));
        } catch (const std::exception& e) {
            co_return reply(error(QString::fromUtf8(e.what())));
        }
    }
    }
}

QCoro::Task<void> LocalBridge::handOut(VaultEntry entry, Reply reply)
{
    const std::shared_ptr<VaultAccount> account = m_hooks.account ? m_hooks.account() : nullptr;
    if (!account)
        co_return reply(error(VaultError::locked().description()));
    QString folder;
    try {
        folder = m_handout.newFolder();
    } catch (const VaultHandout::Problem& problem) {
        co_return reply(error(problem.text()));
    }
    QString file;
    try {
        file = co_await account->restore(entry, folder);
        m_handout.seal(file);
    } catch (const VaultHandout::Problem& problem) {
        QDir(folder).removeRecursively();
        co_return reply(error(problem.text()));
    } catch (const VaultError& e) {
        QDir(folder).removeRecursively();
        co_return reply(error(e.description()));
    } catch (const std::exception& e) {
        QDir(folder).removeRecursively();
        co_return reply(error(QString::fromUtf8(e.what())));
    }
    m_handout.removeLater(folder, this);
    Json answer = out(file);
    answer["name"] = QFileInfo(file).fileName().toStdString();
    answer["removedAfter"] = qint64(m_handout.lifetime());
    reply(answer);
}

QCoro::Task<bool> LocalBridge::waitTurn()
{
    if (!m_asking) {
        m_asking = true;
        co_return true;
    }
    if (int(m_waiting.size()) >= maxWaitingPanels)
        co_return false;
    // One timer for both ends of the wait: it fires at the time limit, unless the turn comes
    // first and restarts it at once.
    auto turn = std::make_shared<QTimer>();
    turn->setSingleShot(true);
    turn->setProperty("given", false);
    m_waiting.push_back(turn);
    turn->start(turnWaitMs);
    co_await nextTimeout(turn.get());
    if (turn->property("given").toBool())
        co_return true;
    // The time ran out: out of the queue, without the turn.
    std::erase(m_waiting, turn);
    co_return false;
}

void LocalBridge::endTurn()
{
    if (m_waiting.empty()) {
        m_asking = false;
        return;
    }
    std::shared_ptr<QTimer> next = m_waiting.front();
    m_waiting.pop_front();
    next->setProperty("given", true);
    // The turn passes on from the event loop, after this request has finished with it.
    next->start(0);
}
