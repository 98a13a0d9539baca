/*
 * Answers an agent app's requests for one-time codes, from announcing a wait to having the code
 * typed. handle() picks a method by command; codeWait and codeArrived fill the inbox, while
 * codeFill and totpFill check the request and hand the code to the typing hook. For purposes that
 * move money, both fills first need a pass that approve() granted after a Yes and a presence
 * check. The inbox, the approvals and the single panel are shared by all callers, so requests are
 * matched by caller key. Coroutines suspend while a person or the fill engine answers, and other
 * requests or a lock can come in between.
 */
#include "bridge/commands/agent/AgentBridge.h"

#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "bridge/answers/BridgeReply.h"
#include "bridge/commands/AgentSettings.h"
#include "bridge/commands/agent/CodeWaitPanel.h"
#include "bridge/commands/inline/VaultInline.h"
#include "bridge/log/BridgeAccess.h"
#include "core/logins/VaultOTP.h"
#include "core/records/VaultJson.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "fill/engine/FillHelper.h"
#include "platform/Detach.h"
#include "platform/SeamSlots.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <QTimer>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
using Purpose = VaultAction::Purpose;

using BridgeReply::error;

using BridgeReply::out;

// What type() returns when there is no typing hook, so both fills answer with an error instead of
// claiming that a code was filled.
const QString stoppedTyping = QStringLiteral("Rariv stopped typing the code.");
const QString notWaiting = QStringLiteral("Rariv isn't waiting for that code any more.");
// A message's text is cut before anything reads it: the search for a code looks at no more.
constexpr qsizetype messageLimit = 4000;

// Used twice in codeFill: before a pass is looked at, and again if the inbox gives nothing when
// the code is taken.
QString noCodeYet(const QString& site)
{
    return QStringLiteral("No code has come in for ") + site + QStringLiteral(" yet.");
}

QString needsYes(Purpose purpose)
{
    return QStringLiteral("This code is for ") + VaultAction::words(purpose, true).toLower()
        + QStringLiteral(". Ask the person first (approve), then send their pass with the same action.");
}

QString refusedHow(Purpose purpose)
{
    return QStringLiteral("Refused: no Yes for this ") + rawValue(purpose);
}

} // namespace

// The 300 given to the inbox is just a starting value: the body replaces it at once with the
// person's setting, turned from minutes into seconds, so a setting of 10 gives 600.
AgentBridge::AgentBridge(AgentHooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_inbox(300, m_hooks.clock)
    , m_approvals(120, m_hooks.clock)
{
    m_inbox.setLifetime(AgentSettings::codeMinutes() * 60);
    // A change of the setting reaches a running bridge through this callback. It sits outside the
    // object and can outlive it, hence the QPointer. A bridge built later puts its own callback
    // here and takes over the updates.
    AgentSettings::onCodeWaiting() = [bridge = QPointer<AgentBridge>(this)](int seconds) {
        if (bridge)
            bridge->m_inbox.setLifetime(seconds);
    };
    // Without a session there is nothing to watch, and locked() is not called. The signal tells of
    // changes in general, so the handler asks the session whether it is now locked before it drops
    // anything.
    if (VaultSession* session = m_hooks.session ? m_hooks.session() : nullptr)
        m_watcher = connect(session, &VaultSession::VaultSessionChanged, this, [this, session] {
            if (!session->isUnlocked())
                locked();
        });
}

AgentBridge::~AgentBridge()
{
    // Cut first, so that a session change cannot call locked() on an object that is being taken
    // apart. The panel was made without a parent, so nothing else deletes it.
    disconnect(m_watcher);
    if (m_panel)
        delete m_panel.data();
}

AgentHooks& AgentBridge::appHooks()
{
    // Built on the first call and handed out by reference, so a caller can replace single hooks.
    // The shared bridge takes a copy when it is made; changes after that do not reach it.
    static AgentHooks hooks = [] {
        AgentHooks made;
        made.session = [] { return &VaultSession::shared(); };
        made.warn = [](QString text) {
            AppDelegate* delegate = AppDelegate::shared();
            Toast::warn(text, delegate ? delegate->mainWindow() : nullptr);
        };
        made.presence = [](QString reason) { return PresenceCheck::shared().confirm(std::move(reason)); };
        // The main window is brought up first so that the alert has a visible parent. makeAlert
        // puts Yes first, so the first button alone counts as consent and any other way out of the
        // alert is a No.
        made.ask = [](VaultAction action, QString app) -> QCoro::Task<bool> {
            QWidget* window = nullptr;
            if (AppDelegate* delegate = AppDelegate::shared()) {
                delegate->showMain();
                window = delegate->mainWindow();
            }
            const int response = co_await QNAlert::answerOf(makeAlert(action, app, window), window);
            co_return response == QNAlertDialog::firstButton;
        };
        // A code the person allowed is typed into the focused field by the fill engine.
        made.typeCode = [](QString code, QString site) { return FillHelper::shared().typeCode(code, site); };
        return made;
    }();
    return hooks;
}

AgentBridge& AgentBridge::shared()
{
    // Made on first use and not deleted, so its destructor does not run during static teardown,
    // when the application object may already be gone.
    static AgentBridge* bridge = new AgentBridge(appHooks());
    return *bridge;
}

void AgentBridge::install(AgentBridge* bridge)
{
    // Kept apart from the pointer because a null QPointer could mean two things: no bridge was
    // given, or the given one has since died. In the second case requests get "Unknown command."
    // and do not fall over to the shared bridge.
    const bool shared = !bridge;
    QPointer<AgentBridge> held(bridge);
    LocalBridge::families().agent = [held, shared](const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
        AgentBridge* answering = shared ? &AgentBridge::shared() : held.data();
        if (!answering)
            return reply(error(QStringLiteral("Unknown command.")));
        // The key is what waits, passes and the question limit are matched by. It comes from the
        // known caller if the route found one, else from the tool string; the name is for texts
        // and the log.
        const Caller caller {routed.caller.known ? rawValue(*routed.caller.known) : routed.tool, routed.name};
        answering->handle(routed.request.command, routed.request.args, caller, routed.allowAll, std::move(reply));
    };
}

void AgentBridge::remove()
{
    LocalBridge::families().agent = nullptr;
}

// Seconds on the clock that wait->until is compared with. The question limit and the authenticator
// code use it too, so a test clock moves them together.
double AgentBridge::now() const
{
    return m_hooks.clock.since2001();
}

bool AgentBridge::unlocked() const
{
    VaultSession* session = m_hooks.session ? m_hooks.session() : nullptr;
    return session && session->isUnlocked();
}

void AgentBridge::handle(
    const QString& command, const QStringList& args, const Caller& caller, bool allowAll, LocalBridge::Reply reply)
{
    if (command == QLatin1String("code-wait"))
        return codeWait(args, caller, allowAll, std::move(reply));
    if (command == QLatin1String("code-arrived"))
        return codeArrived(args, caller, allowAll, std::move(reply));
    // The coroutines take args and caller by value: the references given to handle() may be gone
    // by the time a suspended one resumes.
    if (command == QLatin1String("code-fill"))
        return detach(codeFill(args, caller, allowAll, std::move(reply)));
    if (command == QLatin1String("totp-fill"))
        return detach(totpFill(args, caller, allowAll, std::move(reply)));
    if (command == QLatin1String("approve"))
        return detach(approve(args, caller, allowAll, std::move(reply)));
    if (command == QLatin1String("code-waiting"))
        return codeWaiting(caller, allowAll, std::move(reply));
    reply(error(QStringLiteral("Unknown command.")));
}

void AgentBridge::codeWait(const QStringList& args, const Caller& caller, bool allowAll, LocalBridge::Reply reply)
{
    // Expects the site, then the purpose. Too few arguments and an unknown purpose both end as an
    // empty optional and get the same answer.
    const std::optional<Purpose> purpose = args.size() >= 2 ? fromRaw<Purpose>(args.at(1)) : std::nullopt;
    if (!purpose)
        return reply(error(
            QStringLiteral("Say the site and what it's for: sign-in, new-payee, payment, card-use or change.")));
    const std::optional<VaultCodeInbox::Waiting> wait = m_inbox.wait(args.at(0), *purpose, caller.key, caller.name);
    if (!wait)
        return reply(error(QStringLiteral("Say which site.")));
    BridgeAccess::record(QStringLiteral("code-wait"), {wait->site}, caller.name,
        QStringLiteral("Waiting for a code (") + rawValue(*purpose) + u')');
    // Under allowAll the wait is filed and logged without putting anything on the person's screen.
    if (!allowAll)
        showPanel(*wait);
    Json answer = out(wait->id);
    answer["site"] = wait->site.toStdString();
    // Rounded, because a moment has passed since the wait was filed: 299.98 seconds left is
    // answered as 300, where a plain cast would give 299.
    answer["seconds"] = qint64(std::round(wait->until - now()));
    reply(answer);
}

void AgentBridge::codeArrived(const QStringList& args, const Caller& caller, bool allowAll, LocalBridge::Reply reply)
{
    if (!AgentSettings::codesFromApps())
        return reply(error(VaultL::t(QStringLiteral("Codes from apps are turned off in Rariv's Settings."),
            QStringLiteral("الرموز من التطبيقات متوقفة في إعدادات الخزنة."))));
    // With exceptions turned off, bad JSON comes back as a discarded value. Missing arguments give
    // a null value, which is not an object, so both end in the refusal below.
    const Json message = args.isEmpty() ? Json() : Json::parse(args.first().toStdString(), nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return reply(error(QStringLiteral("That wasn't understood.")));
    const std::optional<QString> from = VaultJson::textAt(message, "from");
    // A missing or unknown "from" counts as email. "typed" is a valid source and parses, which is
    // why it needs its own refusal: an app must not pass its code off as one the person entered.
    const VaultCodeInbox::Source source
        = (from ? fromRaw<VaultCodeInbox::Source>(*from) : std::nullopt).value_or(VaultCodeInbox::Source::email);
    if (source == VaultCodeInbox::Source::typed)
        return reply(error(QStringLiteral("Only the person can type a code into Rariv.")));
    std::optional<QString> text = VaultJson::textAt(message, "text");
    if (text && text->size() > messageLimit)
        text = text->left(messageLimit);
    // A code reaches only a wait of the app that passes it on.
    const std::optional<VaultCodeInbox::Waiting> wait = m_inbox.arrived(VaultJson::textAt(message, "code"), text, source,
        VaultJson::textAt(message, "sender").value_or(QString()), VaultJson::textAt(message, "site"), std::nullopt,
        allowAll ? std::nullopt : std::optional<QString>(caller.key));
    // No match is a normal outcome for an app that passes on messages, so it gets a plain answer
    // instead of an error, and nothing is logged.
    if (!wait)
        return reply(out(QStringLiteral("nothing waiting")));
    // The log names the site and the way the code came, not the code or the message text.
    BridgeAccess::record(
        QStringLiteral("code-arrived"), {wait->site}, caller.name, QStringLiteral("A code arrived by ") + rawValue(source));
    if (m_panel)
        m_panel->codeArrived(*wait, source);
    Json answer = out(QStringLiteral("matched"));
    answer["wait"] = wait->id.toStdString();
    answer["site"] = wait->site.toStdString();
    reply(answer);
}

// `pass` is the index of the pass, with the action's JSON right after it. codeFill uses 1 (wait,
// pass, action), so it needs three arguments; totpFill uses 3 (login, site, purpose, pass, action)
// and needs five. Site and purpose are compared before redeem(), so a pass offered for some other
// step is turned down without being redeemed.
bool AgentBridge::passed(
    const QStringList& args, int pass, const QString& site, Purpose purpose, const Caller& caller)
{
    if (args.size() < pass + 2)
        return false;
    try {
        const VaultAction action = VaultAction::fromJson(args.at(pass + 1));
        if (action.site != site || action.purpose != purpose)
            return false;
        return m_approvals.redeem(args.at(pass), action, caller.key);
    } catch (const VaultAction::Problem&) {
        // An action that does not check is no Yes.
        return false;
    }
}

// An empty result means the code was typed; a text is the reason it was not. Callers must test for
// the text before they report success.
QCoro::Task<std::optional<QString>> AgentBridge::type(QString code, QString site)
{
    if (!m_hooks.typeCode)
        co_return stoppedTyping;
    co_return co_await m_hooks.typeCode(std::move(code), std::move(site));
}

QCoro::Task<void> AgentBridge::codeFill(QStringList args, Caller caller, bool allowAll, LocalBridge::Reply reply)
{
    const std::optional<VaultCodeInbox::Waiting> wait
        = args.isEmpty() ? std::nullopt : m_inbox.waiting(args.first());
    if (!wait)
        co_return reply(error(notWaiting));
    // Wait ids alone give no access: the caller's key must match the one that filed the wait,
    // unless allowAll is set.
    if (wait->app != caller.key && !allowAll)
        co_return reply(error(QStringLiteral("That wait belongs to another app.")));
    if (!m_inbox.hasCode(wait->id))
        co_return reply(error(noCodeYet(wait->site)));
    // Tested after the checks for owner and code, so a request that would fail anyway does not use
    // up the person's Yes. For a sign-in the condition stops at movesMoney and any pass sent along
    // is ignored.
    if (VaultAction::movesMoney(wait->purpose) && !passed(args, 1, wait->site, wait->purpose, caller)) {
        BridgeAccess::record(QStringLiteral("code-fill"), {wait->site}, caller.name, refusedHow(wait->purpose));
        co_return reply(error(needsYes(wait->purpose)));
    }
    // `wait` is a local copy, so its site and purpose can still be read below whatever the inbox
    // does with its entry.
    const std::optional<VaultCodeInbox::Code> code = m_inbox.take(wait->id);
    if (!code)
        co_return reply(error(noCodeYet(wait->site)));
    Json filled = out(QStringLiteral("filled"));
    filled["site"] = wait->site.toStdString();
    // Under allowAll the code has been taken and any pass redeemed, but nothing is typed and the
    // answer comes straight back.
    if (allowAll)
        co_return reply(filled);
    // Must come before the typing: the panel's box can hold the keyboard, and the code goes to
    // whichever field has the focus.
    closePanel();
    const QString site = wait->site;
    const std::optional<QString> problem = co_await type(code->code, site);
    if (problem) {
        BridgeAccess::record(QStringLiteral("code-fill"), {site}, caller.name, QStringLiteral("Code not filled: ") + *problem);
        co_return reply(error(*problem));
    }
    BridgeAccess::record(QStringLiteral("code-fill"), {site}, caller.name,
        QStringLiteral("Code filled (") + rawValue(wait->purpose) + QStringLiteral(", came by ")
            + rawValue(code->source) + u')');
    reply(filled);
}

QCoro::Task<void> AgentBridge::totpFill(QStringList args, Caller caller, bool allowAll, LocalBridge::Reply reply)
{
    if (args.size() < 2)
        co_return reply(error(QStringLiteral("Say which login and which site.")));
    VaultSession* session = m_hooks.session ? m_hooks.session() : nullptr;
    const QList<VaultEntry> entries = session ? session->snapshot().entries : QList<VaultEntry>();
    const VaultBridgeAnswers::Found found = VaultInline::find(args.at(0), entries);
    // Goes on only when the search ends in exactly one entry and that entry has an authenticator.
    // Every other result shares one refusal, which does not tell the caller which case it was.
    const std::optional<VaultOTP> otp = found.kind == VaultBridgeAnswers::Found::Case::one && found.entry
        ? VaultOTP::of(found.entry->record)
        : std::nullopt;
    if (!otp)
        co_return reply(error(QStringLiteral("No authenticator is set up on that login.")));
    const VaultRecord record = found.entry->record;
    // Both sides go through siteOf, so the same form is compared. The test for an empty site is
    // needed because two empty optionals are equal: an unreadable argument would otherwise match a
    // login without a website.
    const std::optional<QString> site = VaultAction::siteOf(args.at(1));
    const std::optional<QString> loginSite
        = VaultAction::siteOf(record.value(QStringLiteral("Website")).value_or(QString()));
    if (!site || site != loginSite)
        co_return reply(error(QStringLiteral("That login isn't for ") + args.at(1) + u'.'));
    const Purpose purpose
        = args.size() == 2 ? Purpose::signIn : fromRaw<Purpose>(args.at(2)).value_or(Purpose::signIn);
    if (VaultAction::movesMoney(purpose) && !passed(args, 3, *site, purpose, caller)) {
        BridgeAccess::record(QStringLiteral("totp-fill"), {*site}, caller.name, refusedHow(purpose));
        co_return reply(error(needsYes(purpose)));
    }
    Json filled = out(QStringLiteral("filled"));
    filled["site"] = site->toStdString();
    if (allowAll)
        co_return reply(filled);
    // The code depends on the time, so it is computed here, after the checks and right before it
    // is typed.
    const std::optional<QString> problem = co_await type(otp->code(now()), *site);
    if (problem)
        co_return reply(error(*problem));
    BridgeAccess::record(QStringLiteral("totp-fill"), {record.title}, caller.name,
        QStringLiteral("Authenticator code filled (") + rawValue(purpose) + u')');
    reply(filled);
}

QCoro::Task<void> AgentBridge::approve(QStringList args, Caller caller, bool allowAll, LocalBridge::Reply reply)
{
    VaultAction action;
    try {
        // value(0) gives an empty string when there are no arguments, where at(0) would be out of
        // range, and leaves it to fromJson to judge.
        action = VaultAction::fromJson(args.value(0));
    } catch (const VaultAction::Problem& problem) {
        co_return reply(error(problem.description(true)));
    }
    if (!VaultAction::movesMoney(action.purpose))
        co_return reply(error(QStringLiteral("Signing in needs no Yes; use sign-in.")));
    // Counted before the busy check, so a request turned away because another question is open
    // still uses one of this caller's turns.
    if (!m_questions.take(caller.key, now()))
        co_return reply(error(QStringLiteral("Too many questions at once. Try again in a minute.")));
    if (m_asking)
        co_return reply(error(QStringLiteral("Rariv is already asking the person something.")));
    if (allowAll) {
        Json approved = out(QStringLiteral("approved"));
        approved["pass"] = m_approvals.grant(action, caller.key).toStdString();
        co_return reply(approved);
    }

    // Set before the first co_await, since other requests are handled while this one is suspended.
    // It stays set through the presence check too, so one question is open at a time across all
    // callers.
    m_asking = true;
    bool yes = false;
    if (m_hooks.ask)
        yes = co_await m_hooks.ask(action, caller.name);
    // A Yes is not enough by itself. If the presence hook is missing, the else branch turns it
    // into a No.
    if (yes && m_hooks.presence) {
        const bool present = co_await m_hooks.presence(confirmReason(action));
        yes = present;
    } else {
        yes = false;
    }
    m_asking = false;
    const QString question = action.question();
    // A lock while the person answered dropped every pass: none is given for that Yes.
    if (!yes || !unlocked()) {
        // A No is logged with the question and sent as the answer "refused", not as an error, so
        // the app can tell it from a request that was malformed or came too soon.
        BridgeAccess::record(QStringLiteral("approve"), {action.site}, caller.name, QStringLiteral("No: ") + question);
        co_return reply(out(QStringLiteral("refused")));
    }
    BridgeAccess::record(
        QStringLiteral("approve"), {action.site}, caller.name, QStringLiteral("Yes with Touch ID: ") + question);
    Json approved = out(QStringLiteral("approved"));
    // The pass is tied to this action and this caller's key, the same two things passed() hands to
    // redeem().
    approved["pass"] = m_approvals.grant(action, caller.key).toStdString();
    approved["seconds"] = qint64(m_approvals.lifetime());
    reply(approved);
}

void AgentBridge::codeWaiting(const Caller& caller, bool allowAll, LocalBridge::Reply reply)
{
    Json list = Json::array();
    // A caller sees its own waits and whether a code has come in for each, but not the code.
    for (const VaultCodeInbox::Waiting& wait : m_inbox.allWaiting()) {
        if (!allowAll && wait.app != caller.key)
            continue;
        list.push_back({{"wait", wait.id.toStdString()}, {"site", wait.site.toStdString()},
            {"purpose", rawValue(wait.purpose).toStdString()}, {"hasCode", m_inbox.hasCode(wait.id)}});
    }
    QString text = QStringLiteral("[]");
    // dump() throws on a string that is not valid UTF-8. The text then stays "[]", and the request
    // still gets its one reply.
    try {
        text = QString::fromStdString(list.dump());
    } catch (...) {
    }
    reply(out(text));
}

QString AgentBridge::confirmReason(const VaultAction& action)
{
    return VaultL::t(QStringLiteral("Confirm: ") + action.question(), QStringLiteral("أكّد: ") + action.question());
}

QNAlertDialog* AgentBridge::makeAlert(const VaultAction& action, const QString& app, QWidget* parent)
{
    QStringList lines {VaultL::t(app + QStringLiteral(" is asking, on your behalf."),
        VaultL::isolated(app) + QStringLiteral(" يطلب ذلك نيابةً عنك."))};
    lines.append(action.details());
    lines.append(VaultL::t(QStringLiteral("Only say Yes if you started this."),
        QStringLiteral("قل نعم فقط إن كنت أنت من بدأ هذا.")));
    // The order of the buttons matters: the ask hook reads the first as Yes, and the lines below
    // give Return to the last, which is No.
    QNAlertDialog* alert = QNAlert::make(action.question(), lines.join(u'\n'),
        VaultL::t(QStringLiteral("Yes"), QStringLiteral("نعم")), VaultL::t(QStringLiteral("No"), QStringLiteral("لا")),
        false, QNTone::warn, parent);
    // A Yes that moves money is never one key away: Return answers No, and Yes has no key.
    const QList<QNButton*> buttons = alert->buttons();
    if (buttons.size() == 2)
        alert->setKey(buttons.last(), QKeySequence(Qt::Key_Return));
    alert->setObjectName(QStringLiteral("approveAlert"));
    return alert;
}

void AgentBridge::showPanel(const VaultCodeInbox::Waiting& wait)
{
    // One panel is reused: a newer wait replaces the texts and callbacks of the one shown before.
    if (!m_panel)
        m_panel = new CodeWaitPanel;
    // The callbacks keep copies of the wait and its id, because the reference passed in ends with
    // this call while the panel can stay open for minutes.
    QPointer<AgentBridge> self(this);
    const QString id = wait.id;
    m_panel->show(
        wait,
        [self, wait](QString text) {
            if (self)
                self->typedIntoPanel(wait, text);
        },
        [self, id] {
            if (!self)
                return;
            self->m_inbox.cancel(id);
            self->closePanel();
        });
}

// The text goes in as the code itself, and the wait's id ties it to the wait on the panel, so it
// cannot land on another one. If the inbox does not accept it, the panel stays open with the text
// in place to be corrected.
void AgentBridge::typedIntoPanel(const VaultCodeInbox::Waiting& wait, const QString& text)
{
    const std::optional<VaultCodeInbox::Waiting> filed
        = m_inbox.arrived(text, std::nullopt, VaultCodeInbox::Source::typed, QString(), std::nullopt, wait.id);
    if (!filed) {
        warn(VaultL::t(QStringLiteral("That isn't a code: 4 to 8 digits."),
            QStringLiteral("هذا ليس رمزاً: من 4 إلى 8 أرقام.")));
        return;
    }
    BridgeAccess::record(QStringLiteral("code-typed"), {wait.site}, wait.appName, QStringLiteral("Typed into Rariv by you"));
    // A sign-in code is used straight away, without the app asking. One for a step that moves
    // money stays in the inbox until codeFill comes with a pass.
    if (!VaultAction::movesMoney(wait.purpose)) {
        if (const std::optional<VaultCodeInbox::Code> code = m_inbox.take(wait.id)) {
            closePanel();
            const QString typedCode = code->code;
            const QString site = wait.site;
            // Waits 0.2 × 1000 = 200 ms so that the focus can return from the hidden panel to the
            // page. With the bridge as context, the timer does not fire once the bridge is gone.
            QTimer::singleShot(int(typeAfterSeconds * 1000), this, [this, typedCode, site] {
                // The lambda captures nothing on purpose: its closure is gone after this
                // statement, while the coroutine may still be suspended. Parameters are copied
                // into the coroutine's frame and stay valid. `self` is tested again after the wait
                // because the bridge may have died meanwhile.
                detach([](QPointer<AgentBridge> self, QString code, QString site) -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    const std::optional<QString> problem = co_await self->type(code, site);
                    if (problem && self)
                        self->warn(*problem);
                }(this, typedCode, site));
            });
            return;
        }
    }
    // Reached when the code is kept for a later Yes, or when the inbox had nothing to give: the
    // panel stays and says what happens next.
    if (m_panel)
        m_panel->codeArrived(wait, VaultCodeInbox::Source::typed);
}

// Can run from inside the panel's own handlers (Return in the box, the close button), so the panel
// is hidden now and deleted later by the event loop. The pointer is cleared first, so a new wait
// in between builds a fresh panel.
void AgentBridge::closePanel()
{
    if (!m_panel)
        return;
    CodeWaitPanel* panel = m_panel.data();
    m_panel = nullptr;
    panel->hide();
    panel->deleteLater();
}

void AgentBridge::warn(const QString& text)
{
    if (m_hooks.warn)
        m_hooks.warn(text);
    else
        Toast::warn(text);
}

// Called by the session watcher. The panel has to go with the inbox, since its buttons would
// otherwise act on a wait that no longer exists.
void AgentBridge::locked()
{
    m_inbox.forgetAll();
    m_approvals.forgetAll();
    closePanel();
}

RARIV_INSTALLED(AgentBridge::shared().hooks())
