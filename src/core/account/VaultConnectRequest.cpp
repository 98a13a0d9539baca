/*
 * Turns a connect link into a checked request and a request back into a link. The text form of
 * fromLink tests scheme and host letter for letter, then hands a strictly parsed QUrl to the other
 * overload, which takes app, reply, key and nonce in turn through queryValue and stops at the
 * first that fails. link() builds the same four items through queryItem without checking them.
 * queryItem escapes what would split an item, and queryValue splits before it decodes.
 */
#include "core/account/VaultConnectRequest.h"

#include "platform/Codec.h"
#include "platform/crypto/Keys.h"

namespace {

// What a query component keeps as it is besides the unreserved characters (RFC 3986 pchar, "/"
// and "?"), less "&" and "#", which would end the item or the query.
const QByteArray keptInQuery = QByteArrayLiteral("!$'()*+,;=:@/?");

// "quenor-" and one or more ASCII lower-case letters.
bool isReplyScheme(const QString& text)
{
    static const QString prefix = QStringLiteral("quenor-");
    // The size test refuses the bare prefix, which would pass the loop below with no letters to
    // check.
    if (!text.startsWith(prefix) || text.size() == prefix.size())
        return false;
    for (qsizetype i = prefix.size(); i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('a') || text.at(i) > QLatin1Char('z'))
            return false;
    }
    return true;
}

} // namespace

const QStringList& VaultConnectRequest::allowedApps()
{
    // Compared with letter case by fromLink, so "Git" is no match for "git". An app whose id is
    // not here gets no request from its links.
    static const QStringList apps {QStringLiteral("pellan"), QStringLiteral("kadle"), QStringLiteral("drisk"),
        QStringLiteral("wembry"), QStringLiteral("git"), QStringLiteral("ostrim"), QStringLiteral("tavio")};
    return apps;
}

std::optional<QString> VaultConnectRequest::queryValue(const QUrl& link, QStringView name)
{
    // Split by hand: QUrlQuery would read some delimiters its own way, and the rule here is plain.
    const QString query = link.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    for (QStringView item : QStringView(query).split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QStringView key = equals < 0 ? item : item.left(equals);
        // Decoding comes after the split, so an escaped "&" cannot end an item: "nonce=a%26b"
        // gives "a&b".
        if (QUrl::fromPercentEncoding(key.toLatin1()) != name)
            continue;
        // The first item of that name decides: "app&app=git" gives none, although a later item has
        // a value.
        if (equals < 0)
            return std::nullopt;
        // Only the first "=" divides the item, so Base64 padding stays: "key=AB==" gives "AB==".
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toLatin1());
    }
    return std::nullopt;
}

QString VaultConnectRequest::queryItem(const QString& name, const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, keptInQuery)) + QLatin1Char('=')
        + QString::fromLatin1(QUrl::toPercentEncoding(value, keptInQuery));
}

std::optional<VaultConnectRequest> VaultConnectRequest::fromLink(const QUrl& link)
{
    if (!link.isValid() || link.scheme() != scheme || link.host() != host)
        return std::nullopt;
    const auto app = queryValue(link, u"app");
    if (!app || !allowedApps().contains(*app))
        return std::nullopt;
    const auto reply = queryValue(link, u"reply");
    if (!reply || !isReplyScheme(*reply))
        return std::nullopt;
    const auto keyText = queryValue(link, u"key");
    const auto key = keyText ? Codec::fromBase64(QStringView(*keyText)) : std::nullopt;
    if (!key || key->size() != Crypto::X25519::keySize)
        return std::nullopt;
    const auto nonce = queryValue(link, u"nonce");
    if (!nonce || nonce->isEmpty())
        return std::nullopt;
    return VaultConnectRequest {*app, *reply, *key, *nonce};
}

std::optional<VaultConnectRequest> VaultConnectRequest::fromLink(QStringView text)
{
    // The scheme and host exactly as written, before QUrl folds their letter case.
    const QString start = scheme + QStringLiteral("://") + host;
    if (!text.startsWith(start))
        return std::nullopt;
    // The host must end here: "connectx" or "connect:80" after the "://" is refused.
    const QStringView rest = text.mid(start.size());
    if (!rest.isEmpty() && rest.front() != QLatin1Char('?') && rest.front() != QLatin1Char('/')
        && rest.front() != QLatin1Char('#'))
        return std::nullopt;
    return fromLink(QUrl(text.toString(), QUrl::StrictMode));
}

QUrl VaultConnectRequest::link() const
{
    const QString query = queryItem(QStringLiteral("app"), app) + QLatin1Char('&')
        + queryItem(QStringLiteral("reply"), replyScheme) + QLatin1Char('&')
        + queryItem(QStringLiteral("key"), Codec::base64(publicKey)) + QLatin1Char('&')
        + queryItem(QStringLiteral("nonce"), nonce);
    return QUrl(scheme + QStringLiteral("://") + host + QLatin1Char('?') + query, QUrl::StrictMode);
}
