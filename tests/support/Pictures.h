#pragma once
// Pictures of views for a person to look at: written into the build folder's "pictures" when the
// tests run from it (RARIV_BUILD set), after pending events and animations have played out.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QWidget>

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

} // namespace test
