// The end of the tour: the maker-account sign-in links (against the local account server only),
// the Settings window signed in, the side-column app's view of the vault (its status line, the
// search and lock quick actions), the locked door, the front door signed in, and the proof that
// the person's own side-column account setting was left alone.
#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/views/Sheet.h"
#include "platform/network/JsonRequest.h"
#include "text/QNLanguage.h"
#include "text/VaultTime.h"
#include "demo/DemoData.h"
#include "demo/DemoRun.h"
#include "design/messages/Tooltips.h"
#include "settings/SettingsWindow.h"
#include "siblings/QuenorTavioLink.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <cmath>
#include <memory>

namespace VaultDemo {

namespace {

// The first test person's maker-account token on the local account server.
const QString demoToken = QStringLiteral("fake-stamp");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orNone(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("none");
}

// The sign-in return link for the first test person, without a state: the address as the account
// was made, in lower case, its at sign written %40.
QString signInBase()
{
    return QStringLiteral("quenor-vault://signed-in?token=") + demoToken + QStringLiteral("&email=")
        + DemoData::email.toLower().replace(QLatin1Char('@'), QStringLiteral("%40"));
}

// The same address with the first letter of the name and of the domain in upper case: the quiet
// sign-in stores it as given, while the side-column account is lower-cased.
QString mixedCaseEmail()
{
    QString email = DemoData::email.toLower();
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    email[0] = email[0].toUpper();
    if (at >= 0 && at + 1 < email.size())
        email[at + 1] = email[at + 1].toUpper();
    return email.replace(QLatin1Char('@'), QStringLiteral("%40"));
}

QString freshState()
{
    return QuenorTavioLink::newSignInState(VaultTime::now());
}

// "status.vault" as a dictionary, as the application's status reports left it in its view of the
// suite shared with the maker's apps (in memory under --demo). The reports store it as a JSON
// object's text; a dictionary stored as such is read too.
std::optional<QJsonObject> vaultStatus()
{
    const auto store = QNLanguage::shared();
    if (!store)
        return std::nullopt;
    const QVariant value = store->value(QuenorTavioLink::statusKey);
    if (value.typeId() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(value.toMap());
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString statusState(const std::optional<QJsonObject>& status)
{
    if (!status || !status->value(QStringLiteral("state")).isString())
        return QStringLiteral("none");
    return status->value(QStringLiteral("state")).toString();
}

// "TAVIO status=… text=… pid=… hideOrb=…".
QString statusLine()
{
    const auto status = vaultStatus();
    QString text;
    bool ownPid = false;
    if (status) {
        const QJsonValue shown = status->value(QStringLiteral("text"));
        if (shown.isString())
            text = shown.toString();
        const QJsonValue pid = status->value(QStringLiteral("pid"));
        ownPid = pid.isDouble() && std::trunc(pid.toDouble()) == pid.toDouble()
            && pid.toInteger() == QCoreApplication::applicationPid();
    }
    return QStringLiteral("TAVIO status=%1 text=%2 pid=%3 hideOrb=%4")
        .arg(statusState(status), text, flag(ownPid), flag(QuenorTavioLink::shouldHideFloatingButton()));
}

// When the main window has a sheet attached and it is one of ours, ends it.
void dismissAttachedSheet(Run& run)
{
    const QList<QWidget*> sheets = Tooltips::sheets(run.window());
    if (!sheets.isEmpty())
        if (auto* sheet = qobject_cast<Sheet*>(sheets.first()))
            sheet->dismiss();
}

// The way the side-column app drives the vault: one of the program's quick-action links, as the
// running application takes it. Before the launch finished there is nobody to take it.
void quickAction(const QString& link)
{
    if (AppDelegate::shared())
        AppShell::links().quickAction(QUrl(link));
}

bool isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget);
}

void placeWindow(QWidget* window)
{
    if (!window)
        return;
    window->setGeometry(120, 120, 1240, 780);
    window->update();
}

// Tells the local account server that the demo token belongs to the first test person. Only a
// failure to reach the server counts; its answer is not looked at.
QCoro::Task<void> registerToken()
{
    const QNetworkRequest request = jsonRequest(AppConfig::accountServer(), QStringLiteral("test/account"), 60000);
    const QJsonObject body {{QStringLiteral("token"), demoToken}, {QStringLiteral("email"), DemoData::email},
        {QStringLiteral("name"), DemoData::fullName}};
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        co_await manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        throw DemoError(reply->errorString());
}

} // namespace

QCoro::Task<void> ending(Run& run)
{
    AccountSignIn& signIn = AccountSignIn::shared();
    VaultSession& session = VaultSession::shared();
    const bool localAccounts = AppConfig::accountServer().host() == QLatin1String("127.0.0.1");

    // 1. The sign-in links: without a state, with one never issued, with a fresh one, and the
    // fresh one a second time.
    if (localAccounts) {
        co_await registerToken();
        const QString base = signInBase();
        const bool noState = signIn.handle(QUrl(base), false);
        freshState();
        const bool wrongState = signIn.handle(QUrl(base + QStringLiteral("&state=not-mine")), false);
        const QUrl own(base + QStringLiteral("&state=") + freshState());
        const bool ownTaken = signIn.handle(own, false);
        const bool reused = signIn.handle(own, false);
        say(QStringLiteral("SIGNIN noState=%1 wrongState=%2 own=%3 reused=%4 signedIn=%5")
                .arg(flag(noState), flag(wrongState), flag(ownTaken), flag(reused), flag(signIn.isSignedIn())));

        // 2. Settings, signed in (over the bare window, whatever sheet the tour left before).
        dismissAttachedSheet(run);
        SettingsWindow::openOver(run.window());
        co_await shot(QStringLiteral("30-settings-signed-in"), run.controller);
    }

    // 3. What the side-column app reads of the vault. With the Settings window gone the main
    // window takes the keyboard again, as a window manager would give it back.
    dismissAttachedSheet(run);
    if (QWidget* window = run.window())
        window->activateWindow();
    say(statusLine());

    // 4. Search from the side column.
    quickAction(QStringLiteral("quenor-vault://search"));
    co_await pause(0.4);
    {
        QWidget* window = run.window();
        const bool focused = window && isTextInput(window->focusWidget());
        const QString shelf = run.main() ? run.main()->shelf().title() : QStringLiteral("none");
        say(QStringLiteral("TAVIO search focused=%1 shelf=%2").arg(flag(focused), shelf));
    }
    co_await shot(QStringLiteral("31-search-from-tavio"), run.controller);

    // 5. Locking from the side column.
    quickAction(QStringLiteral("quenor-vault://lock"));
    co_await pause(0.5);
    say(QStringLiteral("TAVIO locked=%1 status=%2").arg(flag(!session.isUnlocked()), statusState(vaultStatus())));
    session.lock();
    co_await pause(0.5);

    // 6. The locked door, once it has chosen its card.
    co_await waitUntil([&run] { return run.welcome() && run.welcome()->isReady(); }, QStringLiteral("The locked door"));
    placeWindow(run.window());
    co_await shot(QStringLiteral("12-locked"), run.controller);

    // 7. The locked door while fingerprint unlock counts as available. The unlock card is built
    // anew only when the step changes, hence the detour.
    FingerprintUnlock::demoPretend = true;
    if (WelcomeView* door = run.welcome()) {
        door->show(WelcomeView::Step::unlock, false);
        door->show(WelcomeView::Step::signIn, false);
        door->show(WelcomeView::Step::unlock, false);
    }
    co_await shot(QStringLiteral("12b-locked-touch-id"), run.controller);

    // 8. Back to the password form.
    FingerprintUnlock::demoPretend = false;
    if (WelcomeView* door = run.welcome())
        door->show(WelcomeView::Step::unlock, false);

    // 9. The quiet sign-in the side-column app would start, then the front door signed in.
    if (localAccounts) {
        if (QWidget* window = run.window())
            window->hide();
        const QUrl quiet(QStringLiteral("quenor-vault://signed-in?token=") + demoToken + QStringLiteral("&email=")
            + mixedCaseEmail() + QStringLiteral("&quiet=1&state=") + freshState());
        signIn.handle(quiet, QuenorTavioLink::isQuiet(quiet));
        co_await pause(0.6);
        if (run.controller)
            run.controller->showDoor();
        if (WelcomeView* door = run.welcome())
            door->show(WelcomeView::Step::make, true);
        if (QWidget* window = run.window()) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        co_await shot(QStringLiteral("32-front-door-signed-in"), run.controller);
        QWidget* window = run.window();
        if (window)
            window->hide();
        say(QStringLiteral("TAVIO quiet windowShown=%1 unlocked=%2 account=%3 signedIn=%4")
                .arg(flag(window && window->isVisible()), flag(session.isUnlocked()),
                    orNone(signIn.demoTavioAccount()), orNone(signIn.email())));
        co_await signIn.signOut();
        say(QStringLiteral("TAVIO after sign-out account=%1 real=%2")
                .arg(orNone(signIn.demoTavioAccount()), orNone(realSharedSignIn())));
    }

    // 10. The person's own side-column account: as it was when the run began.
    say(QStringLiteral("TAVIO real account untouched=%1").arg(flag(realSharedSignIn() == run.sharedSignIn)));

    // 11. The dummy files go; a folder that will not go does not fail the run.
    QDir(temporaryFolder()).removeRecursively();
    say(QStringLiteral("DEMO done"));
}

} // namespace VaultDemo
