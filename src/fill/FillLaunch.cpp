#include "fill/FillLaunch.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "fill/engine/FillHelper.h"
#include "platform/SharedSettings.h"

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
        if (mayRun(AppConfig::options().demo, platform.constData(), bool(FillHelper::liveDesktop())))
            FillHelper::shared().start();
    };
}

} // namespace FillLaunch
