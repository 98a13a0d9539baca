/*
 * Takes over the import sheet's shared seams while a Desk exists and puts the earlier ones back
 * when it goes. The lambdas read its members when called, so a test can change the installed apps
 * after building it. They also capture the object, so it must outlive any sheet using them.
 */
#pragma once
// A desktop of the test's own for the import sheet: a temporary Downloads and Desktop, the apps the
// test says are installed, and the programs started and pages opened recorded, not run.
#include "app/launch/AppConfig.h"
#include "import/sheets/ImportSheet.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

namespace importtest {

struct Desk {
    QTemporaryDir home;
    QString downloads = home.filePath(QStringLiteral("Downloads"));
    QString desktop = home.filePath(QStringLiteral("Desktop"));
    QStringList installed;
    QStringList started;
    QList<QUrl> opened;
    // Copied before the constructor body replaces the seams.
    ImportSheet::Seams saved = ImportSheet::seams();

    Desk()
    {
        QDir().mkpath(downloads);
        QDir().mkpath(desktop);
        ImportSheet::Seams& seams = ImportSheet::seams();
        seams.findApp = [this](const QString& id) -> std::optional<QString> {
            return installed.contains(id) ? std::optional<QString>(QStringLiteral("/usr/bin/") + id) : std::nullopt;
        };
        seams.start = [this](const QString& program, const QStringList& arguments) {
            started << (QStringList {program} + arguments).join(u' ');
        };
        seams.openPage = [this](const QUrl& page) { opened << page; };
        seams.folders = [this] { return QStringList {downloads, desktop}; };
        // Removed here and again at the end, so no choice passes between tests.
        AppConfig::defaults().remove(QStringLiteral("eraseExports"));
    }
    ~Desk()
    {
        ImportSheet::seams() = saved;
        AppConfig::defaults().remove(QStringLiteral("eraseExports"));
    }
    QString drop(const QString& folder, const QString& name, int logins = 1) const
    {
        QString text = QStringLiteral("name,url,username,password\n");
        for (int i = 0; i < logins; ++i)
            text += QStringLiteral("%1 %2,https://%1%2.example,me,pw-%2\n").arg(name.section(u'.', 0, 0)).arg(i);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        return path;
    }
};

} // namespace importtest
