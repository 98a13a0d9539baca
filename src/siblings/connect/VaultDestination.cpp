/*
 * Connects an app to its space in the vault and runs its file operations there. connectLink()
 * keeps a private key and a nonce in m_pending; handle() uses them to open the reply, stores the
 * payload and sets m_connected, which make() can also restore from the store. The operations go
 * through guarded(), which needs a connected space and drops the grant when the server answers
 * 401. Coroutines hold the object through shared_from_this(), so it must be owned by a shared_ptr,
 * as make() ensures.
 */
#include "siblings/connect/VaultDestination.h"

#include "core/account/AnswerJson.h"
#include "core/account/VaultConnectRequest.h"
#include "core/crypto/VaultCrypto.h"
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"

#include <nlohmann/json.hpp>
#include <type_traits>

using Json = nlohmann::ordered_json;

namespace {

// For the app id "notes" this gives "grant:notes".
QString grantInfo(const QString& app)
{
    return QStringLiteral("grant:") + app;
}

std::optional<Json> objectOf(const QByteArray& bytes)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and ends as none, like JSON that is not an object.
    Json parsed = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

VaultDestination::VaultDestination(QString app, QString replyScheme, std::shared_ptr<GrantStore> store)
    : m_app(std::move(app))
    , m_replyScheme(std::move(replyScheme))
    , m_store(store ? std::move(store) : std::make_shared<SecretGrantStore>())
{ }

QCoro::Task<std::shared_ptr<VaultDestination>> VaultDestination::make(
    QString app, QString replyScheme, std::shared_ptr<GrantStore> store)
{
    // A constructor cannot await, so the stored grant is loaded here before the object is handed
    // out. If nothing usable is stored, the caller gets an object that is not connected.
    std::shared_ptr<VaultDestination> made(new VaultDestination(std::move(app), std::move(replyScheme), std::move(store)));
    const std::optional<QByteArray> stored = co_await made->m_store->load(made->m_app);
    if (stored) {
        // A payload that no longer makes a space (an old one without a key) stays in the store.
        try {
            made->m_connected = space(*stored, made->m_app);
        } catch (const std::exception&) {
        }
    }
    co_return made;
}

// Turns a payload into a space or throws, be it for broken JSON or for a field that is missing or
// wrong. make() and handle() both catch this and carry on without the new space.
VaultSpace VaultDestination::space(const QByteArray& payload, const QString& app)
{
    const Json object = Json::parse(payload.cbegin(), payload.cend());
    if (!object.is_object())
        throw VaultError::notConnected();
    // A missing "space" compares unequal as well, so a payload without an app id is refused just
    // like one for another app.
    if (AnswerJson::text(object, "space") != app)
        throw VaultError::notConnected();
    const auto serverText = AnswerJson::text(object, "server");
    // A missing "server" becomes an empty URL, which is not valid, so it fails the same test as a
    // malformed one.
    const QUrl server = serverText ? QUrl(*serverText, QUrl::StrictMode) : QUrl();
    // The token goes wherever "server" says, so only to a real web address.
    if (!server.isValid() || server.host().isEmpty()
        || (server.scheme() != QLatin1String("https") && server.scheme() != QLatin1String("http")))
        throw VaultError::notConnected();
    const auto token = AnswerJson::text(object, "token");
    if (!token)
        throw VaultError::notConnected();
    const auto keyText = AnswerJson::text(object, "key");
    const auto key = keyText ? Codec::fromBase64(QStringView(*keyText)) : std::nullopt;
    // The length is checked on the decoded bytes: a 32-byte key is 44 characters in padded base64.
    if (!key || key->size() != 32)
        throw VaultError::notConnected();
    // Each space gets a client of its own, which lets afterFailure() tell one grant from another.
    return VaultSpace(app, VaultCrypto::SymmetricKey(*key), std::make_shared<VaultAPI>(server, app, *token));
}

// Reads the stored payload at each call and does not look at m_connected, so a payload that makes
// no space can still give its address.
QCoro::Task<std::optional<QString>> VaultDestination::email() const
{
    const auto self = shared_from_this();
    const std::optional<QByteArray> stored = co_await m_store->load(m_app);
    const std::optional<Json> object = stored ? objectOf(*stored) : std::nullopt;
    if (!object)
        co_return std::nullopt;
    co_return AnswerJson::text(*object, "email");
}

QUrl VaultDestination::connectLink()
{
    Crypto::KeyPair pair = Crypto::X25519::generate();
    const QString nonce = Codec::base64(VaultCrypto::randomBytes(16));
    const QUrl link = VaultConnectRequest {m_app, m_replyScheme, pair.publicKey, nonce}.link();
    // Replaces the key and nonce of any earlier link, so only a reply to the newest link can be
    // accepted. They are kept in memory only; make() does not bring them back.
    m_pending = Pending {std::move(pair.privateKey), nonce};
    return link;
}

QCoro::Task<bool> VaultDestination::handle(QUrl reply)
{
    const auto self = shared_from_this();
    // QUrl gives schemes in lower case, so m_replyScheme has to be in lower case to match. A reply
    // refused here or in the checks below leaves m_pending alone, and the right reply can still
    // arrive later.
    if (reply.scheme() != m_replyScheme || reply.host() != QLatin1String("vault") || !m_pending)
        co_return false;
    const auto sealed = VaultConnectRequest::queryValue(reply, u"grant");
    if (!sealed)
        co_return false;
    QByteArray opened;
    try {
        opened = VaultCrypto::openFrom(*sealed, m_pending->key, grantInfo(m_app));
    } catch (const std::exception&) {
        co_return false;
    }
    const std::optional<Json> object = objectOf(opened);
    // The nonce ties the payload to the pending link; a payload without one is refused too.
    if (!object || AnswerJson::text(*object, "nonce") != m_pending->nonce)
        co_return false;
    // Made before anything is saved, so a payload that gives no space never replaces a stored
    // grant.
    std::optional<VaultSpace> made;
    try {
        made = space(opened, m_app);
    } catch (const std::exception&) {
        co_return false;
    }
    // The reply is taken before the store is awaited, so the same reply handled again meanwhile
    // finds nothing pending.
    std::optional<Pending> taken = std::exchange(m_pending, std::nullopt);
    const bool kept = co_await m_store->save(opened, m_app);
    if (!kept) {
        // The server has issued this grant and nothing else holds it: keep the link answerable,
        // unless a newer link has been made in the meantime.
        if (!m_pending)
            m_pending = std::move(taken);
        co_return false;
    }
    // Set only after the save succeeded. Operations started during the save still use the former
    // space, if there was one.
    m_connected = std::move(made);
    co_return true;
}

VaultSpace VaultDestination::connected() const
{
    if (!m_connected)
        throw VaultError::notConnected();
    return *m_connected;
}

QCoro::Task<void> VaultDestination::afterFailure(VaultError error, VaultSpace space)
{
    // Other failures say nothing about the grant: after a 500, for example, the space stays
    // connected and the call can be tried again.
    if (error.kind() != VaultError::Case::server || error.status() != 401)
        co_return;
    // Only the grant that was refused goes; one a reply brought in meanwhile stays.
    if (!m_connected || m_connected->client() != space.client())
        co_return;
    // Cleared before the wait, so an operation started while the store is still removing the item
    // already finds no connection.
    m_connected.reset();
    co_await m_store->remove(m_app);
}

// Runs one VaultSpace operation on a copy of the connected space. Params come from the operation's
// signature and Args from the values passed, so the two may differ where a conversion exists.
template <class T, class... Params, class... Args>
QCoro::Task<T> VaultDestination::guarded(QCoro::Task<T> (VaultSpace::*operation)(Params...) const, Args... args)
{
    const auto self = shared_from_this();
    // The space and the arguments live in this frame for as long as the operation runs.
    const VaultSpace space = connected();
    // C++ does not allow co_await inside a catch handler, so the error is copied out and dealt
    // with after the block.
    std::optional<VaultError> failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await (space.*operation)(args...);
            co_return;
        } else {
            T result = co_await (space.*operation)(args...);
            co_return result;
        }
    } catch (const VaultError& error) {
        failure = error;
    }
    co_await afterFailure(*failure, space);
    // The caller gets the original error even when the grant was dropped. After a 401 this call
    // throws the server's error, and the next one throws notConnected from connected().
    throw *failure;
}

QCoro::Task<VaultEntry> VaultDestination::save(
    QString file, std::optional<QString> title, QString notes, Progress progress)
{
    // Not a coroutine itself: guarded() starts at once, copies the arguments into its own frame
    // and takes its hold on this object before the task is returned.
    return guarded(&VaultSpace::saveFile, file, title, notes, progress);
}

QCoro::Task<QList<VaultEntry>> VaultDestination::list()
{
    return guarded(&VaultSpace::list, false);
}

QCoro::Task<QString> VaultDestination::restore(VaultEntry entry, QString folder, Progress progress)
{
    return guarded(&VaultSpace::restore, entry, folder, progress);
}

QCoro::Task<void> VaultDestination::trash(VaultEntry entry)
{
    return guarded(&VaultSpace::trash, entry);
}

QCoro::Task<void> VaultDestination::untrash(VaultEntry entry)
{
    return guarded(&VaultSpace::untrash, entry);
}

QCoro::Task<VaultUsage> VaultDestination::usage()
{
    return guarded(&VaultSpace::usage);
}

QCoro::Task<void> VaultDestination::forget()
{
    const auto self = shared_from_this();
    // Drops the local grant only; the server is not told. m_pending stays, so a reply to a link
    // already made can still connect the app again.
    m_connected.reset();
    co_await m_store->remove(m_app);
}
