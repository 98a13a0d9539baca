#pragma once
// State kept in INI settings files, which any program of the user can rewrite: a target writes
// its input as the whole file and reads it through the store the application uses, so Qt's INI
// reading (and the typed values it decodes) is fuzzed along with our reading of the values.
#include "platform/SharedSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

// The application reads these files under its QApplication, and Qt decodes a typed value of the
// desktop's kinds (an icon, a picture, a brush) only with one; without it such a value ends the
// process. The reading runs here as it runs there.
inline void fuzzGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
}

// In memory where the system has such a folder: every input writes the file, and readers and
// writers of INI files sync them to disk, which would otherwise take most of each run.
inline const QString& fuzzFolder()
{
    const QDir base(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath());
    static const QTemporaryDir folder(base.filePath(QStringLiteral("rariv-fuzz-XXXXXX")));
    static const QString path = folder.path();
    return path;
}

inline void fuzzWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A store over a file of the fuzz folder that holds exactly `bytes`.
inline IniSettingsStore& fuzzIni(const QByteArray& bytes)
{
    fuzzGuiApplication();
    static IniSettingsStore store(QDir(fuzzFolder()).filePath(QStringLiteral("state.ini")));
    fuzzWrite(store.path(), bytes);
    return store;
}
