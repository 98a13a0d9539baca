#pragma once
// One-time flags, raised once and never lowered: the live store keeps them in the application's
// settings, the in-memory one for tests. ExplainOnce uses a flag so that the Trash access notice
// is explained only the first time.
#include <QSet>
#include <QString>

class SettingsStore;

class FlagStore {
public:
    virtual ~FlagStore() = default;
    virtual bool flag(const QString& key) const = 0;
    virtual void raise(const QString& key) = 0;
};

class MemoryFlags : public FlagStore {
public:
    bool flag(const QString& key) const override { return m_raised.contains(key); }
    void raise(const QString& key) override { m_raised.insert(key); }

private:
    QSet<QString> m_raised;
};

class DefaultsFlags : public FlagStore {
public:
    explicit DefaultsFlags(SettingsStore& defaults)
        : m_defaults(defaults)
    { }
    bool flag(const QString& key) const override;
    void raise(const QString& key) override;

private:
    SettingsStore& m_defaults;
};

struct ExplainOnce {
    static inline const QString key = QStringLiteral("macTrash.accessExplained");
    FlagStore& store;
    // True the first time ever (raising the flag), false afterwards.
    bool shouldShow();
};
