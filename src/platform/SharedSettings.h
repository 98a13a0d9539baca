#pragma once
// Key-value settings stores: the application's own settings and the domains shared with the
// maker's other apps (language, window places). Stores are INI files under the user's config
// folder; tests and the demo put an in-memory store in their place.
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Removes every stored value (the volatile ones stay).
    virtual void clear()
    {
        const QVariantMap values = all();
        for (auto it = values.begin(); it != values.end(); ++it)
            remove(it.key());
    }
    bool contains(const QString& key) const { return value(key).isValid(); }
    // The stored value, or `fallback` when the key is absent.
    QVariant value(const QString& key, const QVariant& fallback) const
    {
        const QVariant stored = value(key);
        return stored.isValid() ? stored : fallback;
    }
    // Every stored key with its value, read at once (window placement reads a whole domain).
    virtual QVariantMap all() const { return {}; }

    // Values that hold for this process only and are never written anywhere, like options given
    // on the command line. They do not show through value().
    QVariant volatileValue(const QString& key) const { return m_volatile.value(key); }
    void setVolatileValue(const QString& key, const QVariant& value) { m_volatile.insert(key, value); }

private:
    QHash<QString, QVariant> m_volatile;
};

// A settings domain kept as an INI file. Every read opens the file afresh, so a value that
// another app wrote a moment ago is seen at once.
class IniSettingsStore : public SettingsStore {
public:
    explicit IniSettingsStore(QString path);

    const QString& path() const { return m_path; }
    using SettingsStore::value;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void clear() override;
    QVariantMap all() const override;

private:
    QString m_path;
};

// A store that lives in memory only (tests, the demo, a machine whose config folder is unusable).
class MemorySettingsStore : public SettingsStore {
public:
    using SettingsStore::value;
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }
    QVariantMap all() const override
    {
        QVariantMap out;
        for (auto it = m_values.begin(); it != m_values.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }

private:
    QHash<QString, QVariant> m_values;
};

namespace SharedSettings {

// The domain shared by the maker's apps.
inline constexpr char16_t sharedDomain[] = u"com.quenor.shared";
// This application's own settings.
inline constexpr char16_t ownDomain[] = u"com.quenor.vault";

// Where a domain's file lives: <config folder>/Quenor/<domain>.ini (~/.config/Quenor/… by
// default, following XDG_CONFIG_HOME).
QString pathFor(const QString& domain);

// The INI store of a domain, or none when the config folder cannot be made.
std::shared_ptr<SettingsStore> domain(const QString& domain);

} // namespace SharedSettings
