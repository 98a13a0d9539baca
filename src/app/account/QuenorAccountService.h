#pragma once
// The small client of the maker's web account (not the vault server): the sign-in page the browser
// opens, the return link the site sends back, and the two account actions the application needs,
// "me" and "logout". It keeps no state; AccountSignIn keeps the sign-in.
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace QuenorAccountService {

using Json = nlohmann::ordered_json;

// The link the site opens when sign-in is done.
inline const QString returnLink = QStringLiteral("quenor-vault://signed-in");
// The longest token a return link may carry, in characters.
inline constexpr qsizetype maxTokenLength = 4095;

// What "me" tells about the account. Only the e-mail is relied on.
struct Details {
    QString email;
    std::optional<QString> name;
    bool operator==(const Details&) const = default;
};

// <base>/account?app=vault&return=quenor-vault://signed-in&state=<state>, query-encoded.
QUrl signInPage(const QUrl& base, const QString& state);

// (token, email) from a return link: scheme quenor-vault, host signed-in, the first `token` not
// empty and at most 4,095 characters, the first `email` containing "@". nullopt otherwise.
std::optional<std::pair<QString, QString>> signedIn(const QUrl& url);

// POSTs {} to <base>/api/account?action=<action> with the bearer token; the answer's JSON object
// (an empty one when the body is not an object). Throws VaultError: unreachable for transport
// failures, server(status, text) for any answer but 200.
QCoro::Task<Json> call(QString action, QUrl base, QString token);

QCoro::Task<Details> me(QUrl base, QString token, QString email);
QCoro::Task<void> logout(QUrl base, QString token);

// The details from a "me" answer and the e-mail asked about.
Details details(const Json& answer, const QString& email);

} // namespace QuenorAccountService
