#include "platform/SharedSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The settings hold the e-mail address and the device id: only the owner reads them. The folder
// is closed first, so the moment between a rewrite and its chmod shows nothing to others.
void ownerOnly(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

IniSettingsStore::IniSettingsStore(QString path)
    : m_path(std::move(path))
{
    ownerOnly(m_path);
}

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
    ownerOnly(m_path);
}

void IniSettingsStore::remove(const QString& key)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
    ownerOnly(m_path);
}

void IniSettingsStore::clear()
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.clear();
    settings.sync();
    ownerOnly(m_path);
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
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return nullptr;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return std::make_shared<IniSettingsStore>(path);
}

} // namespace SharedSettings
