// People and sharing. Sharing gives another account holder the item's own key, sealed to the
// key-agreement key the server lists for them and signed by this account, so that the recipient
// can tell it came from here. The server keeps and lists the sealed keys; it can open none.
// Whether the listed keys are really the person's is what the two people's safety words check.
#include "core/AnswerJson.h"
#include "core/SafetyWords.h"
#include "core/VaultAccount.h"
#include "core/VaultError.h"
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"

using Json = nlohmann::ordered_json;

namespace {

QString shareInfo(const QUuid& item)
{
    return QStringLiteral("share:") + VaultCrypto::idText(item);
}

// The list under `name` when every element is an object; anything else is an empty list.
const Json& objectList(const Json& answer, const char* name)
{
    static const Json empty = Json::array();
    const Json* list = AnswerJson::member(answer, name);
    if (!list || !list->is_array())
        return empty;
    for (const Json& element : *list)
        if (!element.is_object())
            return empty;
    return *list;
}

std::optional<QUuid> uuidText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return VaultSpace::itemId(Json {{"id", text->toStdString()}});
}

// One "incoming" element, opened; none when anything does not check out.
std::optional<VaultEntry> incomingEntry(
    const Json& object, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey)
{
    const Json* item = AnswerJson::member(object, "item");
    const auto sender = VaultPerson::from(AnswerJson::member(object, "from"));
    if (!item || !item->is_object() || !sender)
        return std::nullopt;
    const auto id = VaultSpace::itemId(*item);
    const auto sealed = AnswerJson::text(object, "sealed");
    const auto signatureText = AnswerJson::text(object, "signature");
    const auto signature = signatureText ? Codec::fromBase64(*signatureText) : std::nullopt;
    if (!id || !sealed || !signature)
        return std::nullopt;
    const QByteArray statement = VaultCrypto::shareStatement(*id, ownId, *sealed);
    if (!Crypto::Ed25519::verify(sender->sign, statement, *signature))
        return std::nullopt;
    try {
        QByteArray opened = VaultCrypto::openFrom(*sealed, agreeKey, shareInfo(*id));
        const VaultCrypto::SymmetricKey itemKey(opened);
        Crypto::wipe(opened);
        VaultEntry entry = VaultSpace::unlock(*item, nullptr, &itemKey);
        entry.sharedBy = sender;
        return entry;
    } catch (...) {
        return std::nullopt; // a key or item that does not open never reaches the caller
    }
}

std::optional<VaultAccount::Outgoing> outgoing(const Json& object)
{
    const auto item = uuidText(AnswerJson::text(object, "id"));
    const auto person = VaultPerson::from(AnswerJson::member(object, "to"));
    if (!item || !person)
        return std::nullopt;
    VaultAccount::Outgoing share {*item, *person, false, std::nullopt};
    if (const Json* once = AnswerJson::member(object, "once"); once && once->is_boolean())
        share.once = once->get<bool>();
    if (const Json* opened = AnswerJson::member(object, "opened"); opened && opened->is_string())
        share.opened = VaultSpace::date(opened);
    return share;
}

Json shareBody(const VaultEntry& entry, const VaultPerson& person)
{
    Json body = Json::object();
    body["id"] = VaultCrypto::idText(entry.id).toStdString();
    body["to"] = person.id.toStdString();
    return body;
}

} // namespace

VaultAccount::Shares VaultAccount::readShares(
    const Json& answer, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey)
{
    Shares shares;
    for (const Json& object : objectList(answer, "incoming"))
        if (auto entry = incomingEntry(object, ownId, agreeKey))
            shares.incoming.push_back(std::move(*entry));
    for (const Json& object : objectList(answer, "outgoing"))
        if (auto share = outgoing(object))
            shares.outgoing.push_back(std::move(*share));
    for (const Json& object : objectList(answer, "once"))
        if (auto share = OnceShare::read(object))
            shares.once.push_back(std::move(*share));
    return shares;
}

QStringList VaultAccount::safetyWords() const
{
    return SafetyWords::words(Crypto::X25519::publicKey(m_agreeKey), Crypto::Ed25519::publicKey(m_signKey));
}

QCoro::Task<VaultPerson> VaultAccount::findPerson(QString email)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["email"] = email.toStdString();
    const Json answer = co_await m_api->call(QString::fromLatin1("person"), std::move(body));
    const auto person = VaultPerson::from(AnswerJson::member(answer, "person"));
    if (!person)
        throw VaultError::damaged();
    co_return *person;
}

QCoro::Task<void> VaultAccount::share(VaultEntry entry, VaultPerson person)
{
    co_await sendShare(std::move(entry), std::move(person), false);
}

QCoro::Task<void> VaultAccount::shareOnce(VaultEntry entry, VaultPerson person)
{
    co_await sendShare(std::move(entry), std::move(person), true);
}

QCoro::Task<void> VaultAccount::sendShare(VaultEntry entry, VaultPerson person, bool once)
{
    const auto self = shared_from_this();
    // Sealing and signing fail before anything is sent.
    const QString sealed = VaultCrypto::sealTo(person.agree, entry.key, shareInfo(entry.id));
    const QByteArray statement = VaultCrypto::shareStatement(entry.id, person.id, sealed);
    const QByteArray signature = Crypto::Ed25519::sign(m_signKey, statement);
    Json body = shareBody(entry, person);
    body["sealed"] = sealed.toStdString();
    body["signature"] = Codec::base64(signature).toStdString();
    if (once)
        body["once"] = true;
    co_await m_api->call(QString::fromLatin1("share"), std::move(body));
}

QCoro::Task<void> VaultAccount::unshare(VaultEntry entry, VaultPerson person)
{
    const auto self = shared_from_this();
    co_await m_api->call(QString::fromLatin1("unshare"), shareBody(entry, person));
}

QCoro::Task<VaultAccount::Shares> VaultAccount::shares()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QString::fromLatin1("shares"));
    co_return readShares(answer, m_id, m_agreeKey);
}
