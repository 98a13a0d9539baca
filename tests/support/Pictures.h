#pragma once
// Letting a widget test's views settle, and writing pictures of them into the build folder's
// "pictures" when the tests run from the build (RARIV_BUILD set).
#include "core/VaultL.h"
#include "design/QNColor.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QWidget>
#include <functional>
#include <optional>

namespace test {

inline void settle(int ms = 30)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline void picture(QWidget* window, const QString& name)
{
    const QString build = qEnvironmentVariable("RARIV_BUILD");
    if (build.isEmpty())
        return;
    settle(300);
    const QDir folder(build + QStringLiteral("/pictures"));
    QDir().mkpath(folder.path());
    window->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

// The main window, its panes and the sheets over it are drawn dark whatever the application's
// look: the application takes `look` and the window the dark look its controller gives it. Undo
// with appLookForTesting(std::nullopt).
inline void appLookForTesting(std::optional<QNLook> look)
{
    if (look)
        Appearance::shared().setForced(*look == QNLook::dark ? Appearance::Scheme::dark : Appearance::Scheme::light);
    else
        Appearance::shared().setForced(std::nullopt);
}
inline void asMainWindow(QWidget* window, QNLook appLook)
{
    appLookForTesting(appLook);
    QN::setLook(window, QNLook::dark);
}

// Runs `body` in English and Arabic, each in the dark and the light look, with the pictures' name
// suffix ("-en-dark"); the language is the interface's during the body and is restored after.
inline void inEachLanguageAndLook(const std::function<void(bool arabic, QNLook look, const QString& suffix)>& body)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        for (const QNLook look : {QNLook::dark, QNLook::light})
            body(arabic, look,
                QStringLiteral("-%1-%2").arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                    look == QNLook::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    appLookForTesting(std::nullopt);
    VaultL::setArabicForTesting(std::nullopt);
}

} // namespace test
