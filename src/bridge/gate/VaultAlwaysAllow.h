#pragma once
// Which of the maker's apps are always allowed the covered bridge tools. Kept as one JSON object
// text under "alwaysAllowApps" in a settings store: app identifier → record {"since" (seconds since
// 1970), "statements", "team"} or {"removed": true}. An app nobody has set counts as allowed, with
// statements on. Each operation reads the store afresh and writes the whole object back; keys that
// are not the maker's apps are kept as they are. Main thread only.
#include "bridge/KnownCaller.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

class SettingsStore;

class VaultAlwaysAllow {
public:
    static inline const QString key = QStringLiteral("alwaysAllowApps");
    // The tools always-allow can cover.
    static const QSet<QString>& covered();

    // What remove() took away, for restore(): the app's record as JSON text, none when it had none.
    struct Saved {
        std::optional<QByteArray> entry;
        bool operator==(const Saved&) const = default;
    };

    explicit VaultAlwaysAllow(SettingsStore& settings);

    bool isOn(KnownCaller app) const;
    // Seconds since 2001-01-01, as the rest of the program keeps times; none when not on or unknown.
    std::optional<double> since(KnownCaller app) const;
    void turnOn(KnownCaller app, double now, bool statements = true);
    bool statementsOn(KnownCaller app) const;
    void setStatements(KnownCaller app, bool on);
    Saved remove(KnownCaller app);
    void restore(KnownCaller app, const Saved& saved);
    bool covers(const QString& tool, std::optional<KnownCaller> caller) const;

private:
    SettingsStore& m_settings;
};
