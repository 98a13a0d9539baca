#include "fill/FillLaunch.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "fill/RecentUse.h"
#include "fill/engine/FillHelper.h"
#include "fill/reach/FillReach.h"
#include "fill/reach/QuickFind.h"
#include "platform/SharedSettings.h"
#include "platform_gui/fill/LinuxFillDesktop.h"
#include "platform_gui/fill/X11DesktopWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>

namespace FillLaunch {

bool mayRun(bool demo, const char* platform, bool desktopSupplied)
{
    return !demo && platform && std::strcmp(platform, "xcb") == 0 && desktopSupplied;
}

namespace {

// The desktop's real sides are made once, on the first use where filling may run at all.
bool liveDesktop()
{
    const QByteArray platform = QGuiApplication::platformName().toLatin1();
    const bool demo = AppConfig::options().demo;
    if (!FillHelper::liveDesktop() && mayRun(demo, platform.constData(), true)) {
        if (std::optional<LinuxFillDesktop> desktop = linuxFillDesktop()) {
            PageFields::Services services;
            services.access = std::move(desktop->accessibility);
            services.windows = std::move(desktop->windows);
            services.input = std::move(desktop->input);
            FillHelper::liveDesktop() = [services] { return services; };
        }
    }
    return mayRun(demo, platform.constData(), bool(FillHelper::liveDesktop()));
}

} // namespace

bool desktopReady()
{
    return liveDesktop();
}

QCoro::Task<std::optional<QString>> openAndSignIn(VaultEntry login, QUrl page, std::optional<QString> browser)
{
    if (!liveDesktop())
        co_return QStringLiteral("Rariv signs in with Firefox, Chromium, Chrome, Edge or Brave. Open the page in one of them.");
    auto signing = FillHelper::shared().openAndSignIn(std::move(login), std::move(page), std::move(browser));
    const std::optional<QString> answer = co_await std::move(signing);
    co_return answer;
}

void install()
{
    auto& steps = AppDelegate::launchSteps();
    steps.fillIsOn = [] { return FillHelper::flag(AppConfig::defaults().value(FillHelper::onKey)); };
    FillReach::Services& reach = FillReach::liveServices();
    reach.menu.showMain = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->showMain();
    };
    reach.menu.lock = [] { VaultSession::shared().lock(); };
    reach.floater.keepOnEveryDesktop = [](QWidget* panel) { X11DesktopWindows::keepOnEveryDesktop(panel->winId()); };
    // A press of the floating button is the shared engine's (FillReach points it at its own engine).
    reach.floater.pressed = [] {
        auto pressed = FillHelper::shared().floaterPressed();
        Q_UNUSED(pressed);
    };
    reach.floater.mainScreen = []() -> std::optional<QRect> {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    };
    reach.toggleQuickFind = [] { QuickFind::shared().toggle(); };
    steps.startFill = [] {
        if (!liveDesktop())
            return;
        // The button, the tray item and the hot keys fill the engine's slots before it starts.
        FillReach::shared();
        FillHelper::shared().start();
    };
    steps.installHotKeys = [] {
        if (!liveDesktop())
            return;
        FillReach::shared().installHotKey(FillReach::fillKey);
        FillReach::shared().installHotKey(FillReach::quickFindKey);
    };

    MainSeams& main = mainSeams();
    main.recent = [](int limit) { return RecentUse::entries(limit); };
    // "Allow" in the set-up guide: filling is on from now on, and starts where the desktop lets it.
    main.fillOn = [] {
        AppConfig::defaults().setValue(FillHelper::onKey, true);
        if (!liveDesktop())
            return;
        FillReach::shared();
        FillHelper::shared().setOn(true);
    };
}

} // namespace FillLaunch
