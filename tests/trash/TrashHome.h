#pragma once
// A private home for one test: HOME and the XDG folders point into a temporary folder, so the
// Trash, the data folder, Downloads and the cache are the test's own. Restored when it goes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <map>
#include <optional>

namespace test {

class TrashHome {
public:
    TrashHome()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOWNLOAD_DIR", "XDG_CONFIG_HOME"})
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv("HOME", path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", file(".local/share").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", file(".cache").toLocal8Bit());
        qunsetenv("XDG_DOWNLOAD_DIR");
        qputenv("XDG_CONFIG_HOME", file(".config").toLocal8Bit());
    }
    ~TrashHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    QString path() const { return QDir(m_dir.path()).canonicalPath(); }
    QString file(const QString& relative) const { return QDir(path()).filePath(relative); }

    // Writes a file (and its folders) below the home.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString target = file(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return target;
    }

private:
    QTemporaryDir m_dir;
    std::map<const char*, std::optional<QByteArray>> m_saved;
};

} // namespace test
