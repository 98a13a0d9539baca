// People and sharing: ordinary shares, one-time shares and requests, one-time links and emergency
// access. Every reader of an answer is a pure static function, so hostile answers are tested
// without a server. Sharing gives another account holder the item's own key, sealed to the
// key-agreement key the server lists for them and signed by this account, so that the recipient
// can tell it came from here. The server keeps and lists the sealed keys; it can open none.
// Whether the listed keys are really the person's is what the two people's safety words check.
#include "core/VaultError.h"
#include "core/account/AnswerJson.h"
#include "core/account/VaultAccount.h"
#include "core/crypto/SafetyWords.h"
#include "core/crypto/VaultLinkCrypto.h"
#include "platform/BlockingPool.h"
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"
#include "platform/network/ServerAddress.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

using Json = nlohmann::ordered_json;

namespace {

// Binds a sealed item key to its item: share() seals under this text and incomingEntry() opens
// under the same one, so a sealed key listed beside a different item does not open.
QString shareInfo(const QUuid& item)
{
    return QStringLiteral("share:") + VaultCrypto::idText(item);
}

using AnswerJson::objectList;

// Wraps the text in a one-member object so that ids from any answer pass through the same parsing
// as an item's own "id" (VaultSpace::itemId). No text in gives no id out.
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
    // A missing signature and one that is not Base64 both end up as none here, so the check below
    // drops the share in either case.
    const auto signature = signatureText ? Codec::fromBase64(*signatureText) : std::nullopt;
    if (!id || !sealed || !signature)
        return std::nullopt;
    // The statement is rebuilt from the item's id, this account's own id and the sealed text as
    // received. A signature the sender made for another recipient, another item or another sealed
    // key therefore fails, and it fails before anything is decrypted.
    const QByteArray statement = VaultCrypto::shareStatement(*id, ownId, *sealed);
    if (!Crypto::Ed25519::verify(sender->sign, statement, *signature))
        return std::nullopt;
    // Opening the key, building it and unlocking the item may each throw. Catching here costs the
    // caller this one share, where an escaping exception would lose the whole answer in
    // readShares().
    try {
        QByteArray opened = VaultCrypto::openFrom(*sealed, agreeKey, shareInfo(*id));
        const VaultCrypto::SymmetricKey itemKey(opened);
        Crypto::wipe(opened);
        // The recipient does not hold the key of the sender's space, so no space key is passed;
        // the item key from the share opens the item directly.
        VaultEntry entry = VaultSpace::unlock(*item, nullptr, &itemKey);
        entry.sharedBy = sender;
        return entry;
    } catch (...) {
        return std::nullopt; // a key or item that does not open never reaches the caller
    }
}

// Reads one "outgoing" element. The item id and the person are required, while "once" and "opened"
// are optional: with a wrong type or none they keep their defaults, false and no time.
std::optional<VaultAccount::Outgoing> outgoing(const Json& object)
{
    const auto item = uuidText(AnswerJson::text(object, "id"));
    const auto person = VaultPerson::from(AnswerJson::member(object, "to"));
    if (!item || !person)
        return std::nullopt;
    VaultAccount::Outgoing share {*item, *person, false, std::nullopt};
    if (const Json* once = AnswerJson::member(object, "once"); once && once->is_boolean())
        share.once = once->get<bool>();
    // The date is read only from a text, so a missing or null "opened" leaves the share marked as
    // not yet opened.
    if (const Json* opened = AnswerJson::member(object, "opened"); opened && opened->is_string())
        share.opened = VaultSpace::date(opened);
    return share;
}

// The prefix differs from shareInfo() on purpose. share() and shareOnce() sign the same kind of
// statement, so this text is what stops a sealed record from being opened as an item key, or the
// reverse, for the same item.
QString onceInfo(const QUuid& item)
{
    return QStringLiteral("once:") + VaultCrypto::idText(item);
}

// Lower-cased because the two sides get the id from different places: trust() uses this account's
// own m_id, openInherited() the id listed for the owner. A difference in letter case would
// otherwise keep the account key from opening.
QString trustInfo(const QString& ownerId)
{
    return QStringLiteral("trust:") + ownerId.toLower();
}

// A Base64 signature under `name`; VaultError::damaged() when it is missing or not Base64.
QByteArray needSignature(const Json& answer)
{
    const auto text = AnswerJson::text(answer, "signature");
    const auto signature = text ? Codec::fromBase64(*text) : std::nullopt;
    // Throws instead of returning none because the callers, openRevealed() and openInherited(),
    // read one answer that is worthless without its signature. The list readers can drop a single
    // element and go on.
    if (!signature)
        throw VaultError::damaged();
    return *signature;
}

// "spaces" of an inherit answer when every value is a text; anything else is no spaces at all.
QMap<QString, QString> sealedSpaces(const Json& answer)
{
    QMap<QString, QString> spaces;
    const Json* object = AnswerJson::member(answer, "spaces");
    if (!object || !object->is_object())
        return spaces;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // One value of the wrong type discards the spaces already read as well: {"a": "x", "b": 5}
        // gives an empty map, not one holding "a".
        if (!it.value().is_string())
            return {};
        spaces.insert(QString::fromStdString(it.key()), AnswerJson::string(it.value()));
    }
    return spaces;
}

// A share is named by the pair of item and recipient. share(), shareOnce() and unshare() all build
// their body here, so taking a share back names the pair exactly as giving it did.
Json shareBody(const VaultEntry& entry, const VaultPerson& person)
{
    Json body = Json::object();
    body["id"] = VaultCrypto::idText(entry.id).toStdString();
    body["to"] = person.id.toStdString();
    return body;
}

} // namespace

// The three lists are read independently and keep the answer's order. An element that does not
// read is skipped without affecting its neighbours. Only "incoming" needs the account's id and
// key, for checking the signature and opening the item.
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

// Both public keys are derived from the private keys held here, not taken from what the server
// lists. If the server listed other keys for this account, the words the other person sees would
// differ from these.
QStringList VaultAccount::safetyWords() const
{
    return SafetyWords::words(Crypto::X25519::publicKey(m_agreeKey), Crypto::Ed25519::publicKey(m_signKey));
}

// Coroutines here take their parameters by value: the body goes on after the caller's full
// expression may have ended, when a reference to a temporary would dangle.
QCoro::Task<VaultPerson> VaultAccount::findPerson(QString email)
{
    // Keeps the account alive across the wait, since the coroutine frame otherwise holds just a
    // plain this pointer. The account must be owned by a shared_ptr, or shared_from_this() throws.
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
    const auto self = shared_from_this();
    // Sealing and signing fail before anything is sent.
    const QString sealed = VaultCrypto::sealTo(person.agree, entry.key, shareInfo(entry.id));
    // Sealing has to come first because the signature covers the sealed text. The recipient's id
    // is part of the statement too, and incomingEntry() rebuilds it there with its own id in that
    // place.
    const QByteArray statement = VaultCrypto::shareStatement(entry.id, person.id, sealed);
    const QByteArray signature = Crypto::Ed25519::sign(m_signKey, statement);
    Json body = shareBody(entry, person);
    body["sealed"] = sealed.toStdString();
    body["signature"] = Codec::base64(signature).toStdString();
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

// --- One-time shares and requests ---

QCoro::Task<void> VaultAccount::shareOnce(VaultEntry entry, VaultPerson person)
{
    const auto self = shared_from_this();
    // The whole record in plain text, not just its key as in share(). It is wiped both when
    // sealing succeeds and when it throws, and before the wait below, so it does not sit in the
    // coroutine frame during the request.
    QByteArray record = entry.record.toJson();
    QString sealed;
    try {
        sealed = VaultCrypto::sealTo(person.agree, record, onceInfo(entry.id));
    } catch (...) {
        Crypto::wipe(record);
        throw;
    }
    Crypto::wipe(record);
    const QByteArray signature
        = Crypto::Ed25519::sign(m_signKey, VaultCrypto::shareStatement(entry.id, person.id, sealed));
    Json body = shareBody(entry, person);
    body["sealed"] = sealed.toStdString();
    body["signature"] = Codec::base64(signature).toStdString();
    // The same operation as share(); this flag tells the server that "sealed" holds a record to be
    // revealed once and not an item key.
    body["once"] = true;
    co_await m_api->call(QString::fromLatin1("share"), std::move(body));
}

VaultRecord VaultAccount::openRevealed(
    const Json& answer, const OnceShare& share, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey)
{
    // The item id comes from the answer, but it cannot be swapped unnoticed: it goes into both the
    // signed statement and the info the record is opened under.
    const auto item = uuidText(AnswerJson::text(answer, "item"));
    const auto sealed = AnswerJson::text(answer, "sealed");
    if (!item || !sealed)
        throw VaultError::damaged();
    const QByteArray signature = needSignature(answer);
    // The signing key is the one that came with the share when it was listed, not one from this
    // answer. The sender's statement must also name this account as the recipient.
    if (!Crypto::Ed25519::verify(share.from.sign, VaultCrypto::shareStatement(*item, ownId, *sealed), signature))
        throw VaultError::damaged();
    QByteArray opened = VaultCrypto::openFrom(*sealed, agreeKey, onceInfo(*item));
    // The plain bytes are wiped whether or not they parse as a record; a parsing error then goes
    // on to the caller unchanged.
    try {
        VaultRecord record = VaultRecord::fromJson(opened);
        Crypto::wipe(opened);
        return record;
    } catch (...) {
        Crypto::wipe(opened);
        throw;
    }
}

QCoro::Task<VaultRecord> VaultAccount::reveal(OnceShare share)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["share"] = share.id.toStdString();
    const Json answer = co_await m_api->call(QString::fromLatin1("reveal"), std::move(body));
    co_return openRevealed(answer, share, m_id, m_agreeKey);
}

QCoro::Task<QString> VaultAccount::ask(
    VaultPerson person, VaultRecord::Kind kind, QString note, std::optional<OnceShare> again)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["to"] = person.id.toStdString();
    body["kind"] = rawValue(kind).toStdString();
    if (!note.isEmpty()) {
        QByteArray plain = note.toUtf8();
        // The note is sealed under an info text made from the recipient's id. readRequests() hands
        // VaultRequest::read the reader's own id for incoming requests, which is the same id seen
        // from the other side.
        body["note"] = VaultCrypto::sealTo(person.agree, plain, VaultRequest::noteInfo(person.id)).toStdString();
        Crypto::wipe(plain);
    }
    if (again)
        body["again"] = again->id.toStdString();
    const Json answer = co_await m_api->call(QString::fromLatin1("ask"), std::move(body));
    co_return AnswerJson::text(answer, "request").value_or(QString());
}

VaultRequests VaultAccount::readRequests(
    const Json& answer, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey)
{
    VaultRequests requests;
    for (const Json& object : objectList(answer, "incoming"))
        if (auto request = VaultRequest::read(object, ownId, &agreeKey))
            requests.incoming.push_back(std::move(*request));
    // No key is passed for outgoing requests: their notes were sealed to the other person's key,
    // so this account's key could not open them.
    for (const Json& object : objectList(answer, "outgoing"))
        if (auto request = VaultRequest::read(object, ownId, nullptr))
            requests.outgoing.push_back(std::move(*request));
    return requests;
}

QCoro::Task<VaultRequests> VaultAccount::requests()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QString::fromLatin1("requests"));
    co_return readRequests(answer, m_id, m_agreeKey);
}

// Sends just the request's id and whether it was declined. No item goes with it, so anything to be
// given has to be shared by a separate call.
QCoro::Task<void> VaultAccount::answer(VaultRequest request, bool declined)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["request"] = request.id.toStdString();
    body["declined"] = declined;
    co_await m_api->call(QString::fromLatin1("answer"), std::move(body));
}

// --- One-time links ---

QUrl VaultAccount::linkAddress(const QUrl& server, const QString& id, QByteArrayView linkKey, qsizetype pinLength)
{
    QUrl url = addressBelow(server, QStringLiteral("v/") + id);
    // A null string removes the query altogether, so neither a query in the server's address nor a
    // bare "?" ends up in the link.
    url.setQuery(QString());
    // The key goes in the fragment because browsers do not send that part in a request. The
    // URL-safe Base64 alphabet avoids "+" and "/". For id "abc" and a PIN of four characters the
    // link ends in "v/abc#k=…&p=4"; without a PIN it ends after the key.
    QString fragment = QStringLiteral("k=") + Codec::base64url(linkKey.toByteArray());
    if (pinLength > 0)
        fragment += QStringLiteral("&p=") + QString::number(pinLength);
    url.setFragment(fragment);
    return url;
}

QCoro::Task<QUrl> VaultAccount::makeLink(VaultRecord record, QString pin, QString label)
{
    const auto self = shared_from_this();
    // The id is made here and not by the server because the record and the label are both sealed
    // under texts that contain it, before the request is sent.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const Crypto::SecretBytes linkKey = Crypto::randomSecret(32);
    Json body = Json::object();
    {
        // The link key and the PIN together give two values: "lock" seals the record and stays
        // here, "proof" goes to the server. The enclosing block ends their life before the wait,
        // so the derived keys are not kept in the coroutine frame while the request runs.
        const VaultLinkCrypto::Keys keys = VaultLinkCrypto::keys(linkKey, pin);
        QByteArray plain = record.toJson();
        const QString sealed = VaultCrypto::seal(plain, keys.lock, VaultLinkCrypto::sealLabel(id));
        Crypto::wipe(plain);
        body["id"] = id.toStdString();
        body["sealed"] = sealed.toStdString();
        body["proof"] = keys.proof.toStdString();
        // A file travels as its record only; the server lists it as a note.
        const auto kind = record.kind == VaultRecord::Kind::file ? VaultRecord::Kind::note : record.kind;
        body["kind"] = rawValue(kind).toStdString();
        // The label is for the sender's own list, so it is sealed with the account key and not the
        // link key; readLinks() opens it again with that key. An empty label is left out of the
        // body.
        if (!label.isEmpty())
            body["label"] = VaultCrypto::seal(label.toUtf8(), m_accountKey, SentLink::labelLabel(id)).toStdString();
    }
    // Just the number of characters goes into the link. An empty PIN gives 0, for which
    // linkAddress() adds no "&p=" part.
    const qsizetype pinLength = pin.size();
    pin.fill(QLatin1Char('0'));
    co_await m_api->call(QString::fromLatin1("link"), std::move(body));
    // The link is built after the server has accepted the record. If the call throws, the caller
    // gets no link and the random key is gone with this frame, so a retry makes a new id and a new
    // key.
    co_return linkAddress(m_api->server(), id, linkKey, pinLength);
}

// A missing "links" or one that is not an array gives an empty list, and a link that does not read
// is skipped. The account key is needed for the sealed labels.
QList<SentLink> VaultAccount::readLinks(const Json& answer, const VaultCrypto::SymmetricKey& accountKey)
{
    QList<SentLink> links;
    const Json* list = AnswerJson::member(answer, "links");
    if (!list || !list->is_array())
        return links;
    for (const Json& object : *list)
        if (auto link = SentLink::read(object, accountKey))
            links.push_back(std::move(*link));
    return links;
}

QCoro::Task<QList<SentLink>> VaultAccount::sentLinks()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QString::fromLatin1("links"));
    co_return readLinks(answer, m_accountKey);
}

QCoro::Task<void> VaultAccount::cancel(SentLink link)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["id"] = link.id.toStdString();
    co_await m_api->call(QString::fromLatin1("unlink"), std::move(body));
}

// --- Emergency access ---

QCoro::Task<void> VaultAccount::trust(VaultPerson person, int days)
{
    const auto self = shared_from_this();
    // Sealing and signing fail before anything is sent.
    const QString sealed = VaultCrypto::sealTo(person.agree, m_accountKey, trustInfo(m_id));
    // The statement names the owner first and the trusted person second. openInherited() must
    // rebuild it in that order, with the owner's id and then its own, or the signature does not
    // check out.
    const QByteArray signature = Crypto::Ed25519::sign(m_signKey, VaultCrypto::trustStatement(m_id, person.id, sealed));
    Json body = Json::object();
    body["to"] = person.id.toStdString();
    body["sealed"] = sealed.toStdString();
    body["signature"] = Codec::base64(signature).toStdString();
    body["days"] = days;
    co_await m_api->call(QString::fromLatin1("trust"), std::move(body));
}

namespace {

// Takes references although it is a coroutine: its callers await it in the same expression, and
// their own frames hold the person and the account until it ends. Calling it without awaiting it
// at once would leave the references dangling.
QCoro::Task<void> callWithId(VaultAPI& api, const char* operation, const char* key, const QString& id)
{
    Json body = Json::object();
    body[key] = id.toStdString();
    co_await api.call(QString::fromLatin1(operation), std::move(body));
}

} // namespace

QCoro::Task<void> VaultAccount::untrust(VaultPerson person)
{
    const auto self = shared_from_this();
    co_await callWithId(*m_api, "untrust", "to", person.id);
}

QCoro::Task<void> VaultAccount::claim(VaultPerson owner)
{
    const auto self = shared_from_this();
    co_await callWithId(*m_api, "claim", "owner", owner.id);
}

QCoro::Task<void> VaultAccount::refuse(VaultPerson person)
{
    const auto self = shared_from_this();
    co_await callWithId(*m_api, "refuse", "to", person.id);
}

// "mine" and "theirs" have the same shape and go through the same reader; what differs is whose
// vault is concerned. Elements that do not read are skipped.
VaultTrusts VaultAccount::readTrusts(const Json& answer)
{
    VaultTrusts trusts;
    for (const Json& object : objectList(answer, "mine"))
        if (auto trust = VaultTrust::read(object))
            trusts.mine.push_back(std::move(*trust));
    for (const Json& object : objectList(answer, "theirs"))
        if (auto trust = VaultTrust::read(object))
            trusts.theirs.push_back(std::move(*trust));
    return trusts;
}

QCoro::Task<VaultTrusts> VaultAccount::trusts()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QString::fromLatin1("trusts"));
    co_return readTrusts(answer);
}

QList<VaultEntry> VaultAccount::openInherited(
    const Json& answer, const VaultPerson& owner, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey)
{
    const auto sealed = AnswerJson::text(answer, "sealed");
    if (!sealed)
        throw VaultError::damaged();
    const QByteArray signature = needSignature(answer);
    // Checked before the sealed key is opened. The statement ties together the owner, this account
    // and the sealed text, so an account key the owner sealed for somebody else, or one signed by
    // another person, is refused.
    if (!Crypto::Ed25519::verify(owner.sign, VaultCrypto::trustStatement(owner.id, ownId, *sealed), signature))
        throw VaultError::damaged();
    QByteArray opened = VaultCrypto::openFrom(*sealed, agreeKey, trustInfo(owner.id));
    const VaultCrypto::SymmetricKey ownerKey(opened);
    // The plain bytes are wiped as soon as the key is built from them, before the long work of
    // opening the vault.
    Crypto::wipe(opened);

    // The owner's items open as a listing of one's own vault does, under the owner's account key;
    // only their order differs: by title here, ties in the answer's order.
    Listing listing = open(answer, sealedSpaces(answer), ownerKey, {});
    QList<VaultEntry> entries = std::move(listing.entries);
    // Holds positions in "entries", listed in the answer's order. If the answer has A, B, C and
    // the newest-first entries are C, A, B, the items stand at 1, 2, 0, and reading the entries in
    // that order gives A, B, C again.
    std::vector<qsizetype> order;
    order.reserve(std::size_t(entries.size()));
    if (listing.cache)
        for (const OpenedItem& item : listing.cache->items) // the answer's order
            order.push_back(item.at);
    listing.cache.reset(); // the last other holder of the entries: changing them copies nothing
    // The positions are usable only when there is one for each entry. With fewer, entries would go
    // missing from the result; with more, some would be repeated or out of range.
    if (order.size() != std::size_t(entries.size())) {
        // No record of the answer's order: the entries' own order stands in for it.
        order.resize(std::size_t(entries.size()));
        std::iota(order.begin(), order.end(), 0);
    }
    // Lower-cased once per entry here, not in each comparison of the sort. titles[i] belongs to
    // entries[i], so the entries must stay where they are until the sort is done.
    QList<QString> titles;
    titles.reserve(entries.size());
    // Qt's simple lower-case mapping: ICU's full mapping resolves a locale on every call, which
    // cost more than opening the items; the two differ only on a few letters that grow (İ).
    for (VaultEntry& entry : entries) {
        entry.sharedBy = owner;
        titles.push_back(entry.record.title.toLower());
    }
    // Sorts positions, not entries, and stability keeps equal titles in the answer's order.
    // Continuing the example with A "Pear", B "apple" and C "pear": 1, 2, 0 becomes 2, 1, 0, which
    // is B, A, C. The comparison is by code unit, not by the rules of a language.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return titles[a] < titles[b]; });
    VaultEntry::arrange(entries, std::move(order));
    return entries;
}

namespace {

// A whole vault takes a while to open: it is parsed and opened off the main thread, on the pool for
// waiting work, since its body may still be arriving through the main thread. Kept out of the
// coroutine so that the lambda and its copies of the keys live in one plain frame.
QFuture<QList<VaultEntry>> openInheritedOffThread(
    VaultAPI::Body body, const VaultPerson& owner, const QString& ownId, const VaultCrypto::SymmetricKey& agreeKey)
{
    // Everything is captured by value because the task runs on another thread and may outlast the
    // caller's references. The lambda is mutable so that the body can be moved out of it.
    return QtConcurrent::run(&BlockingPool::shared(), [body = std::move(body), owner, ownId, agreeKey]() mutable {
        Json parsed = std::move(body).parsed();
        // An answer that is cut short or is not JSON becomes an empty object. It has no "sealed",
        // so openInherited() reports it as VaultError::damaged(), like any other unusable answer.
        if (parsed.is_discarded())
            parsed = Json::object();
        return VaultAccount::openInherited(parsed, owner, ownId, agreeKey);
    });
}

} // namespace

QCoro::Task<QList<VaultEntry>> VaultAccount::inherit(VaultPerson owner)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["owner"] = owner.id.toStdString();
    // Asks for the body unparsed, so that waiting for its remaining pieces and parsing them happen
    // in the pool task and not on this thread.
    VaultAPI::Body answer = co_await m_api->callForBody(QString::fromLatin1("inherit"), std::move(body));
    QFuture<QList<VaultEntry>> opening = openInheritedOffThread(std::move(answer), owner, m_id, m_agreeKey);
    // Suspends instead of blocking: the main thread has to stay free to receive the pieces the
    // pool task is waiting for.
    QList<VaultEntry> entries = co_await opening;
    co_return entries;
}
