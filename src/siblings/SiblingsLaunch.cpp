/*
 * Connects the account sign-in, status reports, floating button and sign-in sheet to the
 * side-column app's link and token client. install mostly fills in callbacks that run later; its
 * single sign-on step waits for the stored sign-in and then starts the client with singleSignOn's
 * hooks. hooksFor converts between the sign-in's QDateTime and the client's seconds since 2001,
 * while sibling gives the sign-in its way back to the link and the client.
 */
#include "siblings/SiblingsLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/session/TavioStatus.h"
#include "design/tokens/AppLogo.h"
#include "fill/reach/FillReach.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/SeamSlots.h"
#include "settings/QuenorSignInSheet.h"
#include "siblings/QNSignIn.h"
#include "siblings/QuenorTavioLink.h"
#include "siblings/connect/ConnectLaunch.h"
#include "text/VaultTime.h"

#include <QDateTime>

namespace SiblingsLaunch {

namespace {

// The stored token is read only after the sign-in has loaded, so a launch never mistakes a
// browser sign-in for none and replaces it.
QCoro::Task<void> startSingleSignOn()
{
    co_await AccountSignIn::shared().load();
    // The id also forms the settings key of the opt-out, "sso.optOut.vault"; changing it would
    // lose a stored opt-out.
    QuenorTavioSSO::start(QStringLiteral("vault"), singleSignOn());
}

} // namespace

const QuenorTavioSSO::Hooks& singleSignOn()
{
    // Built on first use and then kept, so later calls return the same hooks.
    static const QuenorTavioSSO::Hooks hooks = hooksFor(AccountSignIn::shared());
    return hooks;
}

QuenorTavioSSO::Hooks hooksFor(AccountSignIn& signIn)
{
    // The lambdas below capture this copy by value because they outlive the call.
    const AccountSignIn::Hooks own = signIn.tavioHooks();
    QuenorTavioSSO::Hooks hooks;
    hooks.token = own.token;
    hooks.fromTavio = own.fromTavio;
    hooks.expires = [own]() -> std::optional<double> {
        const std::optional<QDateTime> at = own.expires ? own.expires() : std::nullopt;
        // No valid date becomes no expiry, which needsRenewal treats as due for a token from
        // Tavio.
        if (!at || !at->isValid())
            return std::nullopt;
        return double(at->toMSecsSinceEpoch()) / 1000.0 - Clock::unixOffset;
    };
    hooks.keep = [own](const QuenorTavioSSO::Grant& grant, const std::optional<QJsonObject>&) {
        if (!own.keep)
            return;
        // The reverse of the expiry conversion above: the offset is added before scaling, and
        // fractions of a millisecond are cut off.
        const auto ms = qint64((grant.expires + Clock::unixOffset) * 1000.0);
        own.keep({grant.token, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), grant.email, grant.name});
    };
    hooks.forget = own.forget;
    return hooks;
}

AccountSignIn::Sibling sibling()
{
    AccountSignIn::Sibling pieces;
    // The time is read when the callback runs, not when the pieces are built, so state lifetimes
    // are measured correctly.
    pieces.newSignInState = [] { return QuenorTavioLink::newSignInState(VaultTime::now()); };
    pieces.accepts = [](const QUrl& link) { return QuenorTavioLink::accepts(link, VaultTime::now()); };
    pieces.signedIn = [](const QString& email) { QuenorTavioLink::signedIn(email); };
    pieces.signedOut = [] { QuenorTavioLink::signedOut(); };
    pieces.refused = [] { return QuenorTavioSSO::refused(VaultTime::now()); };
    pieces.signedOutOfThisApp = [] { QuenorTavioSSO::signedOutOfThisApp(); };
    return pieces;
}

void install()
{
    TavioStatus::writer() = [](const TavioStatus::Report& report, double now) {
        QuenorTavioLink::report(report.state, report.text, report.progress, now);
    };
    // Stores the function itself; nothing is built until it is called.
    AccountSignIn::applicationSibling() = sibling;
    AppDelegate::LaunchSteps& steps = AppDelegate::launchSteps();
    steps.startSingleSignOn = [] { detach(startSingleSignOn()); };
    ConnectLaunch::install();
    // The floating button docks into the side-column app through its link.
    FillReach::liveServices().floater.shouldDock = [](QPointF centre) { return QuenorTavioLink::shouldDock(centre); };
    FillReach::liveServices().floater.dock = [] { QuenorTavioLink::dock(); };
    FillReach::liveServices().dock = FillReach::Dock {
        [](QPointF centre) { return QuenorTavioLink::shouldDock(centre); },
        [] { QuenorTavioLink::dock(); },
        [](std::function<void(bool docked, std::optional<QPointF> at)> changed) {
            // The link's "hide" is passed on as "docked": the button is hidden exactly while it is
            // docked.
            QuenorTavioLink::start(
                [changed = std::move(changed)](bool hide, std::optional<QPointF> centre) { changed(hide, centre); });
        },
    };
    QuenorSignInSheet::makePane()
        = [](const QString& appName, const QString& why, const QString& logo, const QString& laterTitle) -> SignInPane* {
        const std::optional<QImage> image = AppLogo::image(logo);
        // A logo without an image gives no icon at all rather than an empty pixmap.
        const std::optional<QPixmap> icon = image ? std::optional<QPixmap>(QPixmap::fromImage(*image)) : std::nullopt;
        return new QNSignIn(appName, why, icon, laterTitle);
    };
}

} // namespace SiblingsLaunch

RARIV_INSTALLED(SiblingsLaunch::singleSignOn())
