/*
 * Runs the OAuth sign-in for the cloud drives and hands out access tokens afterwards. begin makes
 * the address to open along with a fresh state and verifier; finish takes that same Pending and
 * the returned code, gets the tokens, asks the provider who signed in, saves the sign-in and
 * caches the access token. Later token calls answer from m_tokens or renew with the refresh token.
 * Store and cache share the sign-in's key, so a sign-out clears both.
 */
#include "core/drives/VaultDrives.h"

#include "platform/Codec.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Random.h"
#include "platform/secrets/SecretStore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>

namespace {

// The 66 characters PKCE allows in a verifier. The cutoff in randomWord is 3 × 66, so a change of
// length here needs a new cutoff there.
const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
// PKCE wants a verifier of 43 to 128 characters.
constexpr int verifierLength = 48;
constexpr int stateLength = 16;
constexpr int requestTimeoutMs = 60000;
// Seconds a cached token must still have left to be handed out, so that it doesn't run out during
// the caller's request.
constexpr double renewMargin = 120;
// Seconds: both the longest time a token is cached and the lifetime assumed when the answer gives
// no number.
constexpr double longestCache = 3600;
const QString microsoftRenewScope = QStringLiteral("Files.Read.All User.Read offline_access");

DriveError noStay(DriveProvider provider)
{
    return DriveError::refusedWith(provider, QStringLiteral("it didn't let Rariv stay signed in"),
        QStringLiteral("لم يسمح للخزنة بالبقاء مسجّلة الدخول"));
}

DriveError noToken(DriveProvider provider)
{
    return DriveError::refusedWith(
        provider, QStringLiteral("no token came back"), QStringLiteral("لم يُرجِع أي رمز"));
}

std::optional<QString> text(const QJsonObject& object, const char* name)
{
    // A missing key gives an undefined value, which is no string either, so missing and mistyped
    // both come out as none.
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString nonEmpty(const QJsonObject& object, const char* name)
{
    // Missing, mistyped and empty all become the empty string, so callers need a single isEmpty
    // test.
    return text(object, name).value_or(QString());
}

QString encoded(const QString& text)
{
    // Escapes the UTF-8 bytes: "a/b c" becomes "a%2Fb%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString query(QList<std::pair<QString, QString>> pairs)
{
    QStringList parts;
    for (const auto& [name, value] : pairs)
        parts << encoded(name) + QLatin1Char('=') + encoded(value);
    return parts.join(QLatin1Char('&'));
}

QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // Text of blanks alone moves from up to to, and the result is empty.
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace

// A null web gets the network transport.
VaultDrives::VaultDrives(DriveConfig config, std::shared_ptr<DriveSignInStore> store, std::shared_ptr<DriveWeb> web)
    : m_config(std::move(config))
    , m_store(std::move(store))
    , m_web(web ? std::move(web) : std::make_shared<NetworkDriveWeb>())
{ }

QCoro::Task<void> VaultDrives::ready()
{
    QCoro::Task<void> reading = m_store->ready();
    co_await reading;
}

bool VaultDrives::canSignIn(DriveProvider provider) const
{
    // An app entry with an empty client ID counts as not set up, the same as no entry.
    const DriveApp* app = m_config.app(provider);
    return app && !app->clientID.isEmpty();
}

std::optional<DriveSignIn> VaultDrives::signIn(DriveProvider provider) const
{
    return m_store->first(provider);
}

QList<DriveSignIn> VaultDrives::signIns(DriveProvider provider) const
{
    return m_store->load(provider);
}

QList<DriveSignIn> VaultDrives::allSignIns() const
{
    // Grouped by provider in the order of allCases, oldest first within each.
    QList<DriveSignIn> all;
    for (DriveProvider provider : allCases<DriveProvider>())
        all += signIns(provider);
    return all;
}

std::optional<DriveSignIn> VaultDrives::signIn(DriveProvider provider, const std::optional<QString>& account) const
{
    // No account, or one that is blank after trimming, means the provider's oldest sign-in. An
    // account that matches nothing gives none instead of falling back, so a mistyped name is not
    // answered with another account.
    const QString wanted = account ? trimmedOfSpacesAndTabs(*account).toLower() : QString();
    if (wanted.isEmpty())
        return signIn(provider);
    for (const DriveSignIn& held : signIns(provider)) {
        if (held.label.toLower() == wanted || held.account.toLower() == wanted)
            return held;
    }
    return std::nullopt;
}

QString VaultDrives::randomWord(int count)
{
    // 198 is the largest multiple of the alphabet's 66 characters that fits a byte: bytes from
    // there up would favour the first 58 characters, so they are drawn again.
    constexpr int fair = 198;
    QString word;
    word.reserve(count);
    // Bytes over the cutoff are lost, so one draw of count bytes may not fill the word; the loop
    // draws again until it does, and surplus bytes are dropped.
    while (word.size() < count) {
        const QByteArray bytes = Crypto::randomBytes(count);
        for (const char byte : bytes) {
            // char may be signed; without the cast a byte from 128 up could turn negative, pass
            // the cutoff and index before the alphabet.
            const int b = static_cast<unsigned char>(byte);
            // 197 is the last byte taken: 197 % 66 is 65, the final "~".
            if (b < fair && word.size() < count)
                word.append(alphabet.at(b % alphabet.size()));
        }
    }
    return word;
}

QString VaultDrives::challenge(const QString& verifier)
{
    // The S256 method of PKCE: the provider gets this hash in begin and the verifier itself in
    // finish, and can tell that both come from the same side.
    return Codec::base64url(Crypto::sha256(verifier.toUtf8()));
}

QByteArray VaultDrives::form(QList<std::pair<QString, QString>> fields)
{
    // Sorting makes the body independent of the order in which callers append fields; repeated
    // names would keep their order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Every character outside the unreserved set is escaped, "+" among them, so no server reads a
    // "+" in a token as a space.
    return query(std::move(fields)).toUtf8();
}

double VaultDrives::seconds(const QJsonValue& expiresIn)
{
    // The number 600 gives 600; a missing value or the string "600" gives 3600.
    return expiresIn.isDouble() ? expiresIn.toDouble() : longestCache;
}

VaultDrives::Pending VaultDrives::begin(DriveProvider provider) const
{
    if (!canSignIn(provider))
        throw DriveError(DriveError::Case::notSetUp, provider);
    // canSignIn has just ruled out a null app.
    const DriveApp& app = *m_config.app(provider);
    Pending pending {provider, app.authorize, randomWord(stateLength), randomWord(verifierLength)};
    QList<std::pair<QString, QString>> items {{QStringLiteral("client_id"), app.clientID},
        {QStringLiteral("redirect_uri"), m_config.redirect()}, {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("state"), pending.state}, {QStringLiteral("code_challenge"), challenge(pending.verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("scope"), DriveProviders::signInScope(provider)}};
    items += DriveProviders::extraParameters(provider);
    // The query is escaped already. StrictMode takes it as it stands, where DecodedMode would
    // escape each "%" a second time.
    pending.url.setQuery(query(items), QUrl::StrictMode);
    return pending;
}

QCoro::Task<QJsonObject> VaultDrives::post(DriveProvider provider, QUrl to, QList<std::pair<QString, QString>> fields)
{
    DriveRequest request;
    request.method = "POST";
    request.url = std::move(to);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form(std::move(fields));
    request.timeoutMs = requestTimeoutMs;
    DriveResponse response;
    try {
        // Whatever standard exception the transport throws becomes unreachable, so callers deal
        // with DriveError alone.
        QCoro::Task<DriveResponse> sending = m_web->send(std::move(request));
        response = co_await sending;
    } catch (const std::exception&) {
        throw DriveError(DriveError::Case::unreachable, provider);
    }
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    // A body that is no JSON object becomes an empty one. With status 200 the caller then finds no
    // access_token; with 502 and an HTML page the error below reads "status 502".
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    if (response.status == 200)
        co_return answer;
    // The description is preferred as the more telling text, then the error code, then the bare
    // status.
    std::optional<QString> reason = text(answer, "error_description");
    if (!reason)
        reason = text(answer, "error");
    const QString said = reason.value_or(QStringLiteral("status ") + QString::number(response.status));
    throw DriveError(DriveError::Case::refused, provider, said);
}

QCoro::Task<QJsonObject> VaultDrives::renew(DriveSignIn signIn, DriveApp app)
{
    // Of signIn only the provider and the refresh token are read, which lets finish pass one
    // without a label or account.
    QList<std::pair<QString, QString>> fields {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), signIn.refresh}, {QStringLiteral("client_id"), app.clientID}};
    if (app.clientSecret)
        fields.append({QStringLiteral("client_secret"), *app.clientSecret});
    // Asks for the read scopes alone; finish relies on this to narrow a token that came with more.
    if (signIn.provider == DriveProvider::microsoft)
        fields.append({QStringLiteral("scope"), microsoftRenewScope});
    QCoro::Task<QJsonObject> posting = post(signIn.provider, app.token, std::move(fields));
    const QJsonObject answer = co_await posting;
    co_return answer;
}

QCoro::Task<DriveSignIn> VaultDrives::finish(Pending pending, QString code, double now)
{
    const DriveProvider provider = pending.provider;
    const DriveApp* found = m_config.app(provider);
    if (!found)
        throw DriveError(DriveError::Case::notSetUp, provider);
    // A copy, so nothing after the awaits depends on a pointer into m_config.
    const DriveApp app = *found;
    QList<std::pair<QString, QString>> fields {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code}, {QStringLiteral("redirect_uri"), m_config.redirect()},
        {QStringLiteral("client_id"), app.clientID}, {QStringLiteral("code_verifier"), pending.verifier}};
    if (app.clientSecret)
        fields.append({QStringLiteral("client_secret"), *app.clientSecret});
    QCoro::Task<QJsonObject> exchanging = post(provider, app.token, std::move(fields));
    const QJsonObject exchange = co_await exchanging;

    // An empty access token is none, as it is when a renewal answers with one.
    const QString firstAccess = nonEmpty(exchange, "access_token");
    const QString firstRefresh = nonEmpty(exchange, "refresh_token");
    // Without a refresh token the sign-in would end with its first access token, so it is turned
    // down here, before anything is saved.
    if (firstAccess.isEmpty() || firstRefresh.isEmpty())
        throw noStay(provider);

    QString access = firstAccess;
    QString refresh = firstRefresh;
    QJsonValue expiresIn = exchange.value(QLatin1String("expires_in"));
    // The scopes actually granted decide, not the ones asked for. For a provider other than
    // Microsoft, too wide a grant ends the sign-in.
    if (!DriveProviders::isReadOnly(provider, text(exchange, "scope"))) {
        if (provider != DriveProvider::microsoft)
            throw DriveError(DriveError::Case::notReadOnly, provider);
        // Microsoft may answer the exchange with every scope the app was ever given; a renewal
        // asked for the read scopes alone narrows it.
        QJsonObject again;
        try {
            QCoro::Task<QJsonObject> renewing = renew(DriveSignIn::make(provider, {}, {}, firstRefresh, now), app);
            again = co_await renewing;
        } catch (const std::exception&) {
            // Any failure here counts as not read-only, since the only token in hand is the wide
            // one.
            throw DriveError(DriveError::Case::notReadOnly, provider);
        }
        const QString renewed = nonEmpty(again, "access_token");
        if (renewed.isEmpty() || !DriveProviders::isReadOnly(provider, text(again, "scope")))
            throw DriveError(DriveError::Case::notReadOnly, provider);
        access = renewed;
        const QString rotated = nonEmpty(again, "refresh_token");
        // A renewal may come without a new refresh token; the first one then stays in use.
        if (!rotated.isEmpty())
            refresh = rotated;
        // The lifetime has to follow the token now in access, not the one it replaced.
        expiresIn = again.value(QLatin1String("expires_in"));
    }

    QCoro::Task<std::pair<QString, QString>> identifying = identify(provider, app, access);
    const auto [label, account] = co_await identifying;
    const DriveSignIn made = DriveSignIn::make(provider, label, account, refresh, now);
    // A sign-in that could not be kept is no sign-in: the store's error goes to the caller and
    // nothing is cached.
    QCoro::Task<void> saving = m_store->save(made);
    co_await saving;
    // With now at 1000, an expires_in of 600 gives 1600 and one of 7200 is cut to 3600 and gives
    // 4600.
    m_tokens.insert(made.key(), {access, now + std::min(seconds(expiresIn), longestCache)});
    co_return made;
}

QCoro::Task<std::pair<QString, QString>> VaultDrives::identify(DriveProvider provider, DriveApp app, QString access)
{
    DriveRequest request;
    request.url = app.identify;
    request.timeoutMs = requestTimeoutMs;
    request.headers = {{"Authorization", "Bearer " + access.toUtf8()}};
    if (provider == DriveProvider::dropbox) {
        request.method = "POST";
        request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        // Dropbox calls that take no arguments expect the JSON value null as their body.
        request.body = "null";
    }
    const QString placeholder = DriveProviders::brand(provider) + QStringLiteral(" account");
    // Used when the provider can't say who signed in. The clock in the account gives two such
    // sign-ins made at different seconds different keys, so the later doesn't replace the earlier.
    const auto unknown = [&] {
        return std::pair {placeholder,
            QStringLiteral("unknown-") + QString::number(QDateTime::currentSecsSinceEpoch())};
    };
    DriveResponse response;
    try {
        QCoro::Task<DriveResponse> sending = m_web->send(std::move(request));
        response = co_await sending;
    } catch (const std::exception&) {
        co_return unknown();
    }
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (response.status != 200 || !document.isObject())
        co_return unknown();
    const QJsonObject answer = document.object();
    QString label;
    std::optional<QString> account;
    switch (provider) {
    case DriveProvider::google: {
        const QJsonObject user = answer.value(QLatin1String("user")).toObject();
        label = text(user, "emailAddress").value_or(placeholder);
        account = text(user, "permissionId");
        break;
    }
    case DriveProvider::microsoft: {
        // A mail of null is no string, so text gives none and userPrincipalName takes its place.
        std::optional<QString> named = text(answer, "mail");
        if (!named)
            named = text(answer, "userPrincipalName");
        label = named.value_or(placeholder);
        account = text(answer, "id");
        break;
    }
    case DriveProvider::dropbox:
        label = text(answer, "email").value_or(placeholder);
        account = text(answer, "account_id");
        break;
    }
    co_return std::pair {label, account.value_or(label)};
}

std::optional<DriveSignIn> VaultDrives::signOut(const DriveSignIn& signIn)
{
    const QString key = signIn.key();
    std::optional<DriveSignIn> found;
    // Returns the stored copy, not the argument: token may have saved a newer refresh token since
    // the caller got its own, and putBack needs the newer one. It must be looked up before the
    // removal; a key not held gives none.
    for (const DriveSignIn& held : m_store->loadAll()) {
        if (held.key() == key) {
            found = held;
            break;
        }
    }
    m_store->remove(key);
    // Otherwise token would go on answering for this sign-in from the cache until the entry ran
    // out.
    m_tokens.remove(key);
    return found;
}

std::optional<DriveSignIn> VaultDrives::signOut(DriveProvider provider)
{
    // Signs out one account; the provider's other sign-ins stay, and the next oldest becomes its
    // first.
    const std::optional<DriveSignIn> oldest = signIn(provider);
    if (!oldest)
        return std::nullopt;
    return signOut(*oldest);
}

void VaultDrives::putBack(const DriveSignIn& signIn)
{
    // Nobody waits for the undo; a failed write leaves the person signed out, as before the undo.
    auto saving = [](std::shared_ptr<DriveSignInStore> store, DriveSignIn back) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> writing = store->save(std::move(back));
            co_await writing;
        } catch (const SecretStoreError&) {
        }
    };
    // Store and sign-in are passed as parameters because a coroutine copies those into its own
    // frame, while captures would be gone with the lambda when putBack returns. The access token
    // is not put back, so the next token call renews.
    auto task = saving(m_store, signIn);
    Q_UNUSED(task);
}

QCoro::Task<DriveToken> VaultDrives::token(DriveProvider provider, std::optional<QString> account, double now)
{
    // Before the stored sign-ins are read, a signed-in account would look like notSignedIn.
    QCoro::Task<void> reading = ready();
    co_await reading;
    if (!canSignIn(provider))
        throw DriveError(DriveError::Case::notSetUp, provider);
    const std::optional<DriveSignIn> found = signIn(provider, account);
    if (!found)
        throw DriveError(DriveError::Case::notSignedIn, provider);
    QCoro::Task<DriveToken> getting = token(*found, now);
    const DriveToken got = co_await getting;
    co_return got;
}

QCoro::Task<DriveToken> VaultDrives::token(DriveSignIn signIn, double now)
{
    if (!canSignIn(signIn.provider))
        throw DriveError(DriveError::Case::notSetUp, signIn.provider);
    const DriveApp app = *m_config.app(signIn.provider);
    const QString key = signIn.key();
    const auto cached = m_tokens.constFind(key);
    // With now at 1000, a token that expires at 1121 is returned and one that expires at 1120 is
    // renewed.
    if (cached != m_tokens.cend() && cached->expires > now + renewMargin)
        co_return *cached;

    QCoro::Task<QJsonObject> renewing = renew(signIn, app);
    const QJsonObject answer = co_await renewing;
    const QString access = nonEmpty(answer, "access_token");
    if (access.isEmpty())
        throw noToken(signIn.provider);
    // Checked at every renewal, before the token is cached or a new refresh token saved, as the
    // granted scopes may differ from those at sign-in.
    if (!DriveProviders::isReadOnly(signIn.provider, text(answer, "scope")))
        throw DriveError(DriveError::Case::notReadOnly, signIn.provider);
    const QString rotated = nonEmpty(answer, "refresh_token");
    // Saved only when the provider sent a different refresh token, so an ordinary renewal writes
    // nothing.
    if (!rotated.isEmpty() && rotated != signIn.refresh) {
        // The copy keeps provider, account and since, so the save replaces the same item and the
        // order by age stays.
        DriveSignIn kept = signIn;
        kept.refresh = rotated;
        // The token in hand is good either way; a store that refuses the new refresh token leaves
        // the old one, and the provider then asks for a new sign-in.
        try {
            QCoro::Task<void> saving = m_store->save(kept);
            co_await saving;
        } catch (const SecretStoreError&) {
        }
    }
    const DriveToken made {access, now + std::min(seconds(answer.value(QLatin1String("expires_in"))), longestCache)};
    m_tokens.insert(key, made);
    co_return made;
}

// With a MemoryDriveStore behind it, the desktop's secret store is neither read nor written.
NoDrives::NoDrives()
    : VaultDrives(DriveConfig {}, std::make_shared<MemoryDriveStore>(), std::make_shared<NetworkDriveWeb>())
{ }
