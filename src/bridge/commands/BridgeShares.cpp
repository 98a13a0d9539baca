/*
 * Lets an app ask to share one vault item with an email address, and does so only after the person
 * agrees in a panel. install routes share requests to shareFor, which checks them, counts them
 * against the app and starts the coroutine run. That looks the address up, asks the person, shares
 * the item or makes a one-time link, logs it, reloads the vault and then replies. One request runs
 * at a time, held by m_sharing, and the session is looked up again after the panel because it can
 * change while the panel waits.
 */
#include "bridge/commands/BridgeShares.h"

#include "app/session/LinkRecords.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeWindow.h"
#include "bridge/answers/BridgeReply.h"
#include "bridge/answers/VaultBridgeAnswers.h"
#include "bridge/log/BridgeAccess.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/records/SpaceTrim.h"
#include "design/messages/QNAlert.h"
#include "platform/SeamSlots.h"
#include "platform/crypto/Random.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

using BridgeReply::error;

// Replies are English: a vault error's own sentence, anything else as it prints.
QString failureText(const std::exception& failure)
{
    if (const auto* vault = dynamic_cast<const VaultError*>(&failure))
        return vault->description();
    return QString::fromUtf8(failure.what());
}

// Sets names, titles and addresses apart inside Arabic sentences, so left-to-right text doesn't
// disturb the order of the words around it. English text passes through unchanged.
QString outside(const QString& text)
{
    return VaultL::isArabic() ? VaultL::isolated(text) : text;
}

QString dontShare()
{
    return VaultL::t(QStringLiteral("Don't share"), QStringLiteral("لا تشارك"));
}

// Holds the one installed instance; empty before install and after remove.
std::shared_ptr<BridgeShares>& installed()
{
    static std::shared_ptr<BridgeShares> shares;
    return shares;
}

} // namespace

BridgeShares::BridgeShares(ShareHooks hooks)
    : m_hooks(std::move(hooks))
{
}

double BridgeShares::now() const
{
    return m_hooks.clock.since2001();
}

std::optional<QString> BridgeShares::cleanAddress(const QString& text)
{
    const QString address = trimSpacesAndTabs(text).toString().toLower();
    if (!address.contains(QLatin1Char('@')) || address.size() > longestAddress)
        return std::nullopt;
    return address;
}

void BridgeShares::shareFor(const QString& app, const QStringList& args, LocalBridge::Reply done)
{
    VaultSession* session = m_hooks.session ? m_hooks.session() : nullptr;
    const std::shared_ptr<VaultAccount> account = session ? session->account() : nullptr;
    if (args.size() < 2 || !account)
        return done(error(QStringLiteral("Say what to share and with whom.")));
    // Refused before the rate count, so asking again while a panel is open doesn't use up the
    // app's allowance.
    if (m_sharing)
        return done(error(QStringLiteral("Rariv is already asking you about a share. Answer that one first.")));
    const double at = now();
    QList<double> recent;
    // Keeps only the times still inside the window, so old requests drop out here and no timer is
    // needed. Each app has its own list.
    for (const double asked : m_asks.value(app)) {
        if (at - asked < rateWindow)
            recent.append(asked);
    }
    // Returns before the list is stored, so a request refused here isn't counted and doesn't
    // lengthen the wait.
    if (recent.size() >= rateMost)
        return done(error(QStringLiteral("That's a lot of shares in a few minutes. Try again in a little while.")));
    // From here the request counts against the app, even when a later check refuses it.
    recent.prepend(at);
    m_asks.insert(app, recent);

    const std::optional<QString> address = cleanAddress(args.at(1));
    if (!address)
        return done(error(QStringLiteral("That isn't an email address.")));
    // Items in the trash are left out, so a trashed item neither matches nor makes a title
    // ambiguous.
    const VaultBridgeAnswers::Found found = VaultBridgeAnswers::find(
        args.at(0), session->snapshot().entries, [](const VaultEntry& entry) { return !entry.trashed; });
    if (found.kind == VaultBridgeAnswers::Found::Case::none)
        return done(error(QStringLiteral("Nothing called that in your Rariv.")));
    if (found.kind == VaultBridgeAnswers::Found::Case::several)
        return done(error(QStringLiteral("More than one item is called that. Say its full title.")));

    // Set before run is called, because the coroutine starts at once and may finish before it
    // returns. Setting it afterwards could leave it true for good and refuse every later share.
    m_sharing = true;
    auto task = run(account, *address, *found.entry, app, std::move(done));
    Q_UNUSED(task);
}

// Everything is taken by value: shareFor returns at the first wait, and references to its locals
// would dangle. The copied item also means that what the panel names is what gets shared, even if
// the vault's entry changes meanwhile.
QCoro::Task<void> BridgeShares::run(
    std::shared_ptr<VaultAccount> account, QString address, VaultEntry item, QString app, LocalBridge::Reply done)
{
    // Clears m_sharing however the coroutine ends, by any co_return or by an exception, so each
    // early exit below needs no reset of its own.
    struct Ends {
        bool& flag;
        ~Ends() { flag = false; }
    } ends {m_sharing};

    std::optional<VaultPerson> person;
    try {
        person = co_await account->findPerson(address);
    } catch (const VaultError& failure) {
        // A 404 from the server means nobody has that address: person stays empty and the one-time
        // link is offered instead. Any other failure ends the request.
        if (failure.kind() != VaultError::Case::server || failure.status() != 404)
            co_return done(error(failureText(failure)));
    } catch (const std::exception& failure) {
        co_return done(error(failureText(failure)));
    }
    if (!person && item.isFile())
        co_return done(error(address + QStringLiteral(" doesn't have a Rariv, and files can only be shared to a Rariv.")));

    QWidget* window = m_hooks.window ? m_hooks.window() : nullptr;
    if (!window)
        co_return done(error(QStringLiteral("Open Quenor Rariv, then try again.")));
    // No words means no person was found, and makePanel picks its link wording and button from
    // that.
    const std::optional<QStringList> words = person ? std::optional<QStringList>(person->safetyWords()) : std::nullopt;
    QNAlertDialog* panel = makePanel(app, item.record.title, address, words, item.isFile(), window);
    const int response = co_await QNAlert::answerOf(panel, window);

    // The person may have locked the Rariv, or opened another account, while the panel waited.
    VaultSession* session = m_hooks.session ? m_hooks.session() : nullptr;
    // Compares the account object itself, so a vault locked and opened again as a new account
    // object also counts as changed.
    if (!session || session->account() != account)
        co_return done(error(QStringLiteral("Your Rariv locked, so nothing was shared.")));
    const Choice choice = choiceOf(response, person.has_value(), item.isFile());
    if (choice == Choice::no)
        co_return done(error(QStringLiteral("You chose not to share it.")));

    QString pin;
    QUrl link;
    try {
        // Choice::no has already returned above; its case is here only to complete the switch.
        switch (choice) {
        case Choice::share:
            co_await account->share(item, *person);
            break;
        case Choice::shareOnce:
            co_await account->shareOnce(item, *person);
            break;
        case Choice::link:
            // The PIN is made first because makeLink needs it, and it is kept for the alert shown
            // at the end.
            pin = Crypto::randomDigits(pinLength);
            link = co_await account->makeLink(item.record, pin, address);
            break;
        case Choice::no:
            break;
        }
    } catch (const std::exception& failure) {
        co_return done(error(failureText(failure)));
    }

    VaultActivity line;
    line.when = now();
    line.app = app;
    line.title = item.record.title;
    Json answer;
    // Fills in the log line and the reply together. The braces make a JSON object, such as {"out":
    // "shared"}. The link's reply carries the URL but no PIN; that goes to the person alone.
    switch (choice) {
    case Choice::share:
        line.what = QStringLiteral("Shared with ") + address;
        line.how = QStringLiteral("You chose Share");
        answer = {{"out", "shared"}};
        break;
    case Choice::shareOnce:
        line.what = QStringLiteral("Shared once with ") + address;
        line.how = QStringLiteral("You chose Share once");
        answer = {{"out", "shared-once"}};
        break;
    default:
        line.what = QStringLiteral("Made a one-time link for ") + address;
        line.how = QStringLiteral("You chose the link");
        answer = {{"out", "link"}, {"url", link.toString(QUrl::FullyEncoded).toStdString()}};
        // The last part of the path is the link's id: a path "/a/b" gives "b". It is stored with
        // the item's id so the link can be traced back to its item.
        if (m_hooks.remember)
            m_hooks.remember(link.path().section(QLatin1Char('/'), -1), item.id);
        break;
    }
    // Logged before the reload, so a reload that is slow or fails can't cost the record of a share
    // already made.
    BridgeAccess::log().add(line);
    try {
        co_await session->refresh();
    } catch (...) {
        // The share is made; a failed reload only delays seeing it.
    }
    if (choice == Choice::link) {
        // The window is asked for again, since the earlier one may have closed during the waits.
        QWidget* main = m_hooks.window ? m_hooks.window() : nullptr;
        QNAlertDialog* shown = makePinAlert(address, pin, app, main);
        // Shown without waiting for an answer, so the reply below goes out while the PIN is still
        // on screen.
        shown->begin(main, [](int) {});
    }
    done(answer);
}

// Turns a button's position into a choice, so it must match the order in which makePanel adds
// buttons. Without a person the first button is the link. With one, the first is Share and the
// second Share once, except for a file, where the second is Don't share. Any other response counts
// as no.
BridgeShares::Choice BridgeShares::choiceOf(int response, bool person, bool isFile)
{
    if (!person)
        return response == QNAlertDialog::firstButton ? Choice::link : Choice::no;
    if (response == QNAlertDialog::firstButton)
        return Choice::share;
    if (response == QNAlertDialog::firstButton + 1 && !isFile)
        return Choice::shareOnce;
    return Choice::no;
}

QNAlertDialog* BridgeShares::makePanel(const QString& app, const QString& title, const QString& address,
    const std::optional<QStringList>& safetyWords, bool isFile, QWidget* parent)
{
    const QString message = VaultL::t(app + QStringLiteral(" wants to share “") + title + QStringLiteral("” with ") + address,
        QStringLiteral("يريد ") + outside(app) + QStringLiteral(" مشاركة “") + outside(title) + QStringLiteral("” مع ")
            + outside(address));
    QString detail;
    if (safetyWords) {
        const QString words = safetyWords->join(QStringLiteral(" · "));
        // Each word isolated on its own, joined by the Arabic comma.
        QStringList isolated;
        for (const QString& word : *safetyWords)
            isolated << outside(word);
        detail = VaultL::t(QStringLiteral("It arrives locked to them, never by email. Their safety words: ") + words
                + QStringLiteral(". If you can, check the words match on their screen."),
            QStringLiteral("يصل إليه مقفلاً، وليس بالبريد الإلكتروني أبداً. كلمات الأمان الخاصة به: ")
                + isolated.join(QStringLiteral("، "))
                + QStringLiteral(". إن أمكن، تحقّق من تطابق الكلمات على شاشته."));
    } else {
        detail = VaultL::t(address
                + QStringLiteral(" doesn't have a Rariv. Make a one-time link instead: it opens once in any browser, "
                                 "with a PIN that Rariv shows you, to give them another way."),
            QStringLiteral("ليس لدى ") + outside(address)
                + QStringLiteral(" خزنة. أنشئ رابطاً لمرة واحدة بدلاً من ذلك: يُفتح مرة واحدة في أي متصفح، برقم سري "
                                 "تعرضه لك الخزنة، لتعطيه إياه بطريقة أخرى."));
    }
    const QString action = safetyWords
        ? VaultL::t(QStringLiteral("Share"), QStringLiteral("شارك"))
        : VaultL::t(QStringLiteral("Make a one-time link"), QStringLiteral("أنشئ رابطاً لمرة واحدة"));
    QNAlertDialog* panel = QNAlert::make(message, detail, action, std::nullopt, false, QNTone::info, parent);
    if (safetyWords && !isFile)
        panel->addButton(VaultL::t(QStringLiteral("Share once"), QStringLiteral("شارك مرة واحدة")));
    // Added last, so it comes second for a link or a file and third otherwise; choiceOf reads each
    // of these as no. Escape presses it.
    panel->setKey(panel->addButton(dontShare()), QKeySequence(Qt::Key_Escape));
    return panel;
}

QNAlertDialog* BridgeShares::makePinAlert(const QString& address, const QString& pin, const QString& app, QWidget* parent)
{
    // The PIN stays in western digits, set apart, so it reads exactly as it must be typed.
    return QNAlert::make(VaultL::t(QStringLiteral("The PIN for ") + address + QStringLiteral(" is ") + pin,
                             QStringLiteral("الرقم السري لـ ") + outside(address) + QStringLiteral(" هو ")
                                 + VaultL::isolated(pin)),
        VaultL::t(app
                + QStringLiteral(" has the link and can send it. Give them this PIN another way, such as a call or a "
                                 "message, so the link alone can't open it."),
            QStringLiteral("لدى ") + outside(app)
                + QStringLiteral(" الرابط ويمكنه إرساله. أعطه هذا الرقم السري بطريقة أخرى، كمكالمة أو رسالة، حتى لا "
                                 "يفتحه الرابط وحده.")),
        VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), std::nullopt, false, QNTone::info, parent);
}

ShareHooks BridgeShares::appHooks()
{
    ShareHooks hooks;
    // Asked at each use rather than stored, because run needs the session as it is after the panel
    // closes.
    hooks.session = [] { return &VaultSession::shared(); };
    hooks.window = BridgeWindow::front;
    hooks.remember = [](const QString& linkId, const QUuid& item) { LinkRecords::remember(linkId, item); };
    return hooks;
}

void BridgeShares::install(ShareHooks hooks)
{
    installed() = std::make_shared<BridgeShares>(std::move(hooks));
    // The route holds its own shared pointer, so the instance lives as long as requests can reach
    // it. Installing again replaces both.
    LocalBridge::families().share = [shares = installed()](const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
        shares->shareFor(routed.name, routed.request.args, std::move(reply));
    };
}

const ShareHooks& BridgeShares::installedHooks()
{
    // Gives callers a valid reference to empty hooks when nothing is installed. Don't keep the
    // result, because install and remove replace the object it belongs to.
    static const ShareHooks none;
    return installed() ? installed()->m_hooks : none;
}

void BridgeShares::remove()
{
    // The route goes as well as the holder, since either one alone would keep the instance alive.
    LocalBridge::families().share = nullptr;
    installed().reset();
}

RARIV_INSTALLED(BridgeShares::installedHooks())
