#pragma once
// One of the maker's apps asking for a space of its own in the person's Rariv. The app opens the
// connect link "quenor-vault://connect?app=…&reply=…&key=…&nonce=…"; the Rariv answers on the
// app's reply scheme with the grant sealed to the one-time X25519 key, and the nonce inside the
// grant ties the answer to this request. Anything that is not exactly such a link from one of the
// maker's app ids is no request at all: links reach us from any local program.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <optional>

struct VaultConnectRequest {
    QString app; // the app's short id, also the name of its space
    QString replyScheme; // "quenor-" and lower-case letters
    QByteArray publicKey; // raw X25519 public key, 32 bytes
    QString nonce; // the app's own; it must come back inside the grant

    static inline const QString scheme = QStringLiteral("quenor-vault");
    static inline const QString host = QStringLiteral("connect");

    // pellan, kadle, drisk, wembry, git, ostrim, tavio: no other "app" is accepted.
    static const QStringList& allowedApps();

    // None for anything but a well-formed connect link; never a message. A QUrl has already folded
    // the letter case of its scheme and host, so the case is checked only on the text form.
    static std::optional<VaultConnectRequest> fromLink(const QUrl& link);
    static std::optional<VaultConnectRequest> fromLink(QStringView text);

    // The connect link: the items app, reply, key (standard Base64), nonce, in that order, each
    // value percent-encoded only where a query needs it ("+", "/" and "=" stay as they are).
    QUrl link() const;

    // The first query item named `name`, percent-decoded, with "+" kept as "+"; none when there is
    // no such item or it has no "=". The reply reader uses the same rule.
    static std::optional<QString> queryValue(const QUrl& link, QStringView name);
    // A query item as it goes into a link of ours: `name`, "=", the value percent-encoded where a
    // query component needs it.
    static QString queryItem(const QString& name, const QString& value);

    bool operator==(const VaultConnectRequest&) const = default;
};
