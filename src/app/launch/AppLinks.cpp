/*
 * Routes links to the application's own scheme by their host part and holds back those that need
 * an open vault. handle() deals with the sign-in return first, then quick actions, then request
 * links, and last requests to connect. While the vault is locked, one request link and a list of
 * connects wait in members, and a toast asks the person to unlock. answerWaitingConnect() works
 * through them, either putting the question to the person or, for an app already allowed, granting
 * through grantSilently().
 */
#include "app/launch/AppLinks.h"

#include "app/launch/AppConfig.h"
#include "app/views/UI.h"
#include "text/VaultL.h"

#include <QUrlQuery>
#include <algorithm>

namespace {

const QString lockSymbol = QStringLiteral("lock.fill");

QString unlockFirst()
{
    return VaultL::t(QStringLiteral("Unlock your Rariv first."), QStringLiteral("افتح قفل Rariv أولًا."));
}

} // namespace

AppLinks::AppLinks(Host& host)
    : m_host(host)
{ }

bool AppLinks::isQuiet(const QUrl& url)
{
    // Any "quiet" item with the value 1 counts, wherever it stands among the items.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    return std::any_of(items.cbegin(), items.cend(),
        [](const auto& item) { return item.first == QLatin1String("quiet") && item.second == QLatin1String("1"); });
}

void AppLinks::handle(const QUrl& url)
{
    const QString host = url.host();
    // This comes before showMain() so that a quiet or refused sign-in does not bring the window
    // forward.
    if (host == QLatin1String("signed-in")) {
        const bool quiet = isQuiet(url);
        if (m_host.signedIn(url, quiet) && !quiet)
            m_host.showMain();
        return;
    }
    m_host.showMain();
    if (quickAction(url))
        return;
    if (host == QLatin1String("request")) {
        if (m_host.isUnlocked()) {
            m_host.openRequest(url);
        } else {
            // There is room for one link: a newer request replaces the one waiting.
            m_waitingLink = url;
            m_host.toast(VaultL::t(QStringLiteral("Unlock your Rariv to answer the request."),
                             QStringLiteral("افتح قفل Rariv للرد على الطلب.")),
                lockSymbol);
        }
        return;
    }

    const auto request = m_host.connectRequest(url);
    // A link that yields no connect request is dropped, with a warning only if its host was
    // "connect"; an unknown host just brings the window forward.
    if (!request) {
        if (host == QLatin1String("connect"))
            m_host.warn(
                VaultL::t(QStringLiteral("That request to connect wasn't from a Quenor app, so it was ignored."),
                    QStringLiteral("طلب الاتصال هذا لم يأتِ من تطبيق Quenor، لذا تم تجاهله.")));
        return;
    }
    // One entry per app, the newest last: with A and B waiting, another from A leaves B, A and a
    // count of 2.
    m_waitingConnects.removeIf([&](const Connect& waiting) { return waiting.app == request->app; });
    m_waitingConnects.append(*request);
    if (m_host.isUnlocked()) {
        answerWaitingConnect();
        return;
    }
    const qsizetype count = m_waitingConnects.size();
    if (count == 1) {
        const QString name = AppConfig::appName(m_waitingConnects.first().app);
        m_host.toast(VaultL::t(QStringLiteral("Unlock your Rariv to connect ") + name + QLatin1Char('.'),
                         QStringLiteral("افتح قفل Rariv لتوصيل ") + name + QLatin1Char('.')),
            lockSymbol);
    } else {
        m_host.toast(VaultL::t(QStringLiteral("Unlock your Rariv to connect ") + QString::number(count)
                             + QStringLiteral(" apps."),
                         QStringLiteral("افتح قفل Rariv لتوصيل ")
                             + VaultL::count(count, QStringLiteral("app"), QStringLiteral("apps"),
                                 {QStringLiteral("تطبيق واحد"), QStringLiteral("تطبيقين"), QStringLiteral("تطبيقات"),
                                     QStringLiteral("تطبيقًا")})
                             + QLatin1Char('.')),
            lockSymbol);
    }
}

// True means the link is used up, even when all it led to was a toast asking to unlock. False lets
// handle() go on to requests and connects.
bool AppLinks::quickAction(const QUrl& url)
{
    const QString host = url.host();
    if (host == QLatin1String("search")) {
        if (!m_host.isUnlocked())
            m_host.toast(VaultL::t(QStringLiteral("Unlock your Rariv to search it."),
                             QStringLiteral("افتح قفل Rariv للبحث فيه.")),
                lockSymbol);
        else if (m_host.hasMainView())
            m_host.focusSearch();
        return true;
    }
    if (host == QLatin1String("generate")) {
        m_host.copyNewPassword();
        return true;
    }
    if (host == QLatin1String("lock")) {
        m_host.lock();
        m_host.toast(VaultL::t(QStringLiteral("Rariv locked."), QStringLiteral("تم قفل Rariv.")), lockSymbol);
        return true;
    }
    // "scan" opens the notes sheet and starts its scan at once; the scan only reads the person's
    // own folders and shows what it finds to them in that sheet, where nothing is kept unasked.
    const bool import = host == QLatin1String("import");
    const bool notes = host == QLatin1String("notes") || host == QLatin1String("scan");
    if (!import && !notes)
        return false;
    m_host.showMain();
    // Both are required: an open vault whose main view is not up gets the same toast.
    if (!m_host.isUnlocked() || !m_host.hasMainView()) {
        m_host.toast(unlockFirst(), lockSymbol);
        return true;
    }
    if (import)
        m_host.openImport();
    else
        m_host.openNotesImport(host == QLatin1String("scan"));
    return true;
}

void AppLinks::answerWaitingConnect()
{
    // The link is opened without a look at isUnlocked(), so call this once the vault is open. It
    // is cleared before openRequest(), so a nested call cannot open it twice.
    if (m_waitingLink) {
        const QUrl link = *m_waitingLink;
        m_waitingLink.reset();
        m_host.openRequest(link);
    }
    if (m_waitingConnects.isEmpty() || !m_host.isUnlocked())
        return;
    // Two or more are presented together, and none of them is granted silently, even for apps that
    // are always allowed.
    if (m_waitingConnects.size() >= 2) {
        QList<std::pair<Connect, AppSigner::Check>> checked;
        const QList<Connect> waiting = std::exchange(m_waitingConnects, {});
        for (const Connect& request : waiting)
            checked.append({request, AppSigner::check(request.replyScheme, request.app)});
        m_host.presentConnectAll(checked);
        return;
    }
    const Connect request = m_waitingConnects.takeFirst();
    const AppSigner::Check check = AppSigner::check(request.replyScheme, request.app);
    const auto known = m_host.knownAppName(request);
    // Granting without a question takes every condition at once: a known name, a standing
    // permission, a passed signer check whose app matches the request, and an open account.
    // check.app is tested before it is dereferenced, so keep that order. A single miss leads to
    // the question below.
    if (known && m_host.alwaysAllowed(request) && check.ok && check.app && m_host.signedAs(request, *check.app)
        && m_host.hasOpenAccount()) {
        grantSilently(request, *known);
        return;
    }
    m_host.presentConnect(request, check);
}

QCoro::Task<void> AppLinks::grantSilently(Connect request, QString appName)
{
    // The delegate, and so this object, lives as long as the application.
    QUrl reply;
    std::optional<QString> failure;
    try {
        // Both waits share one try, so the permission is recorded and the reply opened only if the
        // grant and the refresh both succeed.
        reply = co_await m_host.grant(request);
        co_await m_host.refreshSession();
    } catch (const std::exception& error) {
        failure = UI::failure(error);
    }
    if (failure) {
        m_host.warn(*failure);
        co_return;
    }
    m_host.recordAlwaysAllowed(appName);
    m_host.openReply(reply);
    m_host.toast(VaultL::t(appName + QStringLiteral(" can save to your Rariv."),
                     appName + QStringLiteral(" يمكنه الحفظ في Rariv.")),
        QStringLiteral("checkmark.seal.fill"));
}
