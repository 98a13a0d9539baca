#pragma once
// Which sites offer two-step sign-in, by which methods, and where their guide to turning it on
// lives: a directory shipped as a resource (TwoFactor.json, an object from domain to entry), read
// once. Any fault in the file gives an empty directory, never a partial one, so a damaged file
// can only make the health check quieter, not wrong about a site it half-read.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

struct TwoStep {
    QString n; // the site's name
    QStringList m; // methods; "totp" means one-time codes from an authenticator
    QString d; // the site's own guide; may be empty

    bool operator==(const TwoStep&) const = default;

    // One-time codes are offered ("totp" exactly, case counts).
    bool codes() const;
    // The guide's address when `d` is a valid address.
    std::optional<QUrl> guide() const;

    using Directory = QHash<QString, TwoStep>;

    // The directory in a file; empty on any read or decode failure, and with no path.
    static Directory load(const std::optional<QString>& path);
    // The file's text decoded; empty unless every entry has its three keys with the right types.
    static Directory decode(const QByteArray& json);
    // The directory shipped with the application, loaded on first use and kept.
    static const Directory& shipped();
    static inline const QString resource = QStringLiteral(":/TwoFactor.json");

    // The entry for a host: "www." removed wherever it stands, then the host and each parent
    // domain of at least two labels, longest first. A lone top-level label is never looked up.
    static std::optional<TwoStep> find(const QString& host, const Directory& directory);
};
