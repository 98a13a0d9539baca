#include "platform/SharedSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

IniSettingsStore::IniSettingsStore(QString path)
    : m_path(std::move(path))
{ }

QVariant IniSettingsStore::value(const QString& key) const
{
    // A fresh QSettings reads the file as it is now; a long-lived one would serve its cache.
    const QSettings settings(m_path, QSettings::IniFormat);
    return settings.value(key);
}

void IniSettingsStore::setValue(const QString& key, const QVariant& value)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void IniSettingsStore::remove(const QString& key)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
}

void IniSettingsStore::clear()
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.clear();
    settings.sync();
}

QVariantMap IniSettingsStore::all() const
{
    const QSettings settings(m_path, QSettings::IniFormat);
    QVariantMap out;
    for (const QString& key : settings.allKeys())
        out.insert(key, settings.value(key));
    return out;
}

namespace SharedSettings {

QString pathFor(const QString& domain)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Quenor/") + domain + QStringLiteral(".ini"));
}

std::shared_ptr<SettingsStore> domain(const QString& domain)
{
    const QString path = pathFor(domain);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return nullptr;
    return std::make_shared<IniSettingsStore>(path);
}

} // namespace SharedSettings
