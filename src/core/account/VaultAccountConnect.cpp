// Spaces of the maker's apps. An app never sees the person's password, account key or other
// spaces: it gets one space's key and a token the server issued for that space only, sealed to a
// one-time key the app made for this one request.
#include "core/VaultError.h"
#include "core/account/AnswerJson.h"
#include "core/account/VaultAccount.h"
#include "platform/Codec.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Keys.h"

using Json = nlohmann::ordered_json;

namespace {

QString grantInfo(const QString& app)
{
    return QStringLiteral("grant:") + app;
}

// HPKE refuses a key whose shared secret is all zeros; asking with a throw-away key finds that out
// before the server is asked for a grant that could never be sealed.
void checkSealable(const QByteArray& publicKey)
{
    const Crypto::KeyPair probe = Crypto::X25519::generate();
    if (publicKey.size() != Crypto::X25519::keySize || !Crypto::X25519::agree(probe.privateKey, publicKey))
        throw Crypto::CryptoError("hpke: invalid recipient key");
}

} // namespace

QCoro::Task<QByteArray> VaultAccount::grantPayload(QString name, QString nonce)
{
    const auto self = shared_from_this(); // the account outlives the waits
    const VaultSpace opened = co_await space(name);
    Json body = Json::object();
    body["space"] = name.toStdString();
    const Json answer = co_await m_api->call(QStringLiteral("grant"), std::move(body));
    Json payload = Json::object();
    payload["email"] = m_email.toStdString();
    payload["server"] = m_api->server().toString(QUrl::FullyEncoded).toStdString();
    payload["space"] = name.toStdString();
    payload["grant"] = AnswerJson::text(answer, "grant").value_or(QString()).toStdString();
    payload["token"] = AnswerJson::text(answer, "token").value_or(QString()).toStdString();
    payload["key"] = Codec::base64(opened.key().toByteArray()).toStdString();
    if (!nonce.isEmpty())
        payload["nonce"] = nonce.toStdString();
    const std::string text = payload.dump();
    co_return QByteArray(text.data(), qsizetype(text.size()));
}

QCoro::Task<QUrl> VaultAccount::grant(VaultConnectRequest request)
{
    const auto self = shared_from_this();
    checkSealable(request.publicKey);
    const QByteArray payload = co_await grantPayload(request.app, request.nonce);
    const QString sealed = VaultCrypto::sealTo(request.publicKey, payload, grantInfo(request.app));
    co_return QUrl(request.replyScheme + QStringLiteral("://vault?")
            + VaultConnectRequest::queryItem(QStringLiteral("grant"), sealed),
        QUrl::StrictMode);
}

QList<VaultAccount::ConnectedApp> VaultAccount::readConnectedApps(const Json& answer)
{
    QList<ConnectedApp> apps;
    const Json* list = AnswerJson::member(answer, "grants");
    if (!list || !list->is_array())
        return apps;
    for (const Json& object : *list) {
        const auto id = AnswerJson::text(object, "id");
        const auto app = AnswerJson::text(object, "app");
        if (!id || !app)
            continue;
        apps.append({*id, *app, VaultSpace::date(AnswerJson::member(object, "created"))});
    }
    return apps;
}

QCoro::Task<QList<VaultAccount::ConnectedApp>> VaultAccount::connectedApps()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QStringLiteral("grants"));
    co_return readConnectedApps(answer);
}

QCoro::Task<void> VaultAccount::disconnect(QString grant, bool undo)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["grant"] = grant.toStdString();
    body["undo"] = undo;
    co_await m_api->call(QStringLiteral("revoke"), std::move(body));
}
