#pragma once
// Letting the event loop run a while, and writing a view's picture into <build>/pictures, for the
// sharing views' tests.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QWidget>

namespace sharingtest {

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

} // namespace sharingtest
