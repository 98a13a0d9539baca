#pragma once
// Whether an API key still works, asked of the key's own provider: one small authenticated request
// to its key-check address and the answer's status read as works, refused or no verdict.
//
// A key only ever goes to its own provider: when the key's form names a provider (VaultKeys::
// service), that provider is asked whatever the record's editable "Service" field says; only a key
// of no known form follows the field. The addresses are fixed here, all https; no redirect is
// followed, nothing is cached, and no text this makes holds the key.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace VaultCheck {

inline constexpr int timeoutMs = 12000;

struct Result {
    enum class Case { works, unknown, refused };
    Case which = Case::unknown;
    QString text; // empty for refused

    static Result works(const QString& text) { return {Case::works, text}; }
    static Result unknown(const QString& text) { return {Case::unknown, text}; }
    static Result refused() { return {Case::refused, {}}; }
    bool operator==(const Result&) const = default;
};

struct Request {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool operator==(const Request&) const = default;
};

// The provider a key goes to: the one its form names, else the one named.
std::optional<QString> providerFor(const std::optional<QString>& named, const QString& key);

// The check request of the provider the key goes to; none for providers without a check
// (Perplexity, Figma, AWS…), Stripe's publishable keys, and keys a header can't carry (control
// or non-ASCII characters).
std::optional<Request> request(const QString& provider, const QString& key);
// Whether a check can be made: a provider is named and there is a request.
bool canCheck(const std::optional<QString>& provider, const QString& key);

// Asks the provider; never throws. Without a session a fresh one is made for this call alone and
// dropped after it.
QCoro::Task<Result> check(QString provider, QString key, QNetworkAccessManager* session = nullptr);

// What a provider's answer says: its status (none when no answer came) and, where the provider's
// body decides, the body (read to at most maxBody bytes: a key-check answer is a line or two).
inline constexpr qint64 maxBody = 64 * 1024;
bool bodyDecides(const QString& provider);
Result verdict(const QString& provider, std::optional<int> status, const QByteArray& body);

// Tests send the checks to a local server: the scheme, host and port of `base` replace the
// provider's, and the time-out is `timeout`. Only a loopback address is taken; returns whether
// it was. Main thread only.
bool redirectForTesting(const QUrl& base, int timeout = timeoutMs);
void resetForTesting();

} // namespace VaultCheck
