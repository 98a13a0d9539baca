#include "fill/FillLaunch.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "fill/engine/FillHelper.h"
#include "platform/SharedSettings.h"
#include "platform/fill/LinuxFillDesktop.h"

#include <QGuiApplication>
#include <cstring>

namespace FillLaunch {

bool mayRun(bool demo, const char* platform, bool desktopSupplied)
{
    return !demo && platform && std::strcmp(platform, "xcb") == 0 && desktopSupplied;
}

void install()
{
    auto& steps = AppDelegate::launchSteps();
    steps.fillIsOn = [] { return FillHelper::flag(AppConfig::defaults().value(FillHelper::onKey)); };
    steps.startFill = [] {
        const QByteArray platform = QGuiApplication::platformName().toLatin1();
        const bool demo = AppConfig::options().demo;
        // The desktop's real sides are made once, on the first open where filling may run at all.
        if (!FillHelper::liveDesktop() && mayRun(demo, platform.constData(), true)) {
            if (std::optional<LinuxFillDesktop> desktop = linuxFillDesktop()) {
                PageFields::Services services;
                services.access = std::move(desktop->accessibility);
                services.windows = std::move(desktop->windows);
                services.input = std::move(desktop->input);
                FillHelper::liveDesktop() = [services] { return services; };
            }
        }
        if (mayRun(demo, platform.constData(), bool(FillHelper::liveDesktop())))
            FillHelper::shared().start();
    };
}

} // namespace FillLaunch
