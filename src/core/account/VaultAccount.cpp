#include "core/account/VaultAccount.h"

#include "core/VaultError.h"
#include "core/account/AnswerJson.h"
#include "core/account/ItemMembers.h"
#include "core/files/VaultFiles.h"
#include "core/records/SpaceTrim.h"
#include "core/records/VaultJson.h"
#include "core/records/VaultText.h"
#include "platform/BlockingPool.h"
#include "platform/Codec.h"
#include "platform/Memory.h"
#include "platform/crypto/Aead.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Keys.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>

using Json = nlohmann::ordered_json;

namespace {

using AnswerJson::member;

// The token of a "verify" or "login" answer; an answer without one clears it.
void takeToken(VaultAPI& api, const Json& answer)
{
    api.setToken(AnswerJson::text(answer, "token"));
}

// Key derivation is slow on purpose: it runs on the thread pool, never on the main thread. The
// future is made outside any coroutine, so the arguments are plain copies owned by the pool's task.
QFuture<VaultCrypto::DerivedKeys> deriveOffThread(
    const QString& password, const SecretKey& secretKey, const QString& email, const QByteArray& salt, qint64 rounds)
{
    return QtConcurrent::run([password, secretKey, email, salt, rounds] {
        return VaultCrypto::derive(password, secretKey, email, salt, rounds);
    });
}

QString spaceLabel(const QString& name)
{
    return QStringLiteral("space:") + name;
}

} // namespace

QString VaultAccount::normaliseEmail(const QString& email)
{
    return VaultText::lowerCase(trimSpacesAndTabs(email).toString());
}

QCoro::Task<VaultAccount::Pending> VaultAccount::registerAccount(
    QString email, QString password, std::shared_ptr<VaultAPI> api, qint64 rounds)
{
    // An account made with rounds that sign-in refuses could never be opened again.
    if (rounds < minRounds || rounds > maxRounds)
        throw VaultError::unsupported();
    const QString e = normaliseEmail(email);
    const QByteArray salt = VaultCrypto::randomBytes(16);
    SecretKey secretKey = SecretKey::make();
    QFuture<VaultCrypto::DerivedKeys> deriving = deriveOffThread(password, secretKey, e, salt, rounds);
    VaultCrypto::DerivedKeys derived = co_await deriving;
    password.fill(QLatin1Char('\0'));

    const VaultCrypto::SymmetricKey accountKey = VaultCrypto::newKey();
    const Crypto::KeyPair agree = Crypto::X25519::generate();
    const Crypto::KeyPair sign = Crypto::Ed25519::generate();
    Json privateJson = Json::object();
    privateJson["agree"] = Codec::base64(agree.privateKey.toByteArray()).toStdString();
    privateJson["sign"] = Codec::base64(sign.privateKey.toByteArray()).toStdString();
    QByteArray privateKeys = QByteArray::fromStdString(privateJson.dump());
    privateJson = Json();

    Json body = Json::object();
    body["email"] = e.toStdString();
    body["salt"] = Codec::base64(salt).toStdString();
    body["rounds"] = rounds;
    body["proof"] = derived.proof.toStdString();
    body["keys"]["account"]
        = VaultCrypto::sealKey(accountKey, derived.unlock, QString::fromLatin1("account key")).toStdString();
    body["keys"]["private"] = VaultCrypto::seal(privateKeys, accountKey, QString::fromLatin1("private keys")).toStdString();
    body["publicKeys"]["agree"] = Codec::base64(agree.publicKey).toStdString();
    body["publicKeys"]["sign"] = Codec::base64(sign.publicKey).toStdString();
    Crypto::wipe(privateKeys);

    co_await api->call(QString::fromLatin1("register"), std::move(body));
    co_return Pending {e, std::move(secretKey), std::move(derived.unlock), std::move(api), salt, rounds};
}

QCoro::Task<std::shared_ptr<VaultAccount>> VaultAccount::Pending::finish(QString code) const
{
    // Copies, so the task stays sound whatever happens to this Pending meanwhile.
    const std::shared_ptr<VaultAPI> client = api;
    const VaultCrypto::SymmetricKey unlockKey = unlock;
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["code"] = code.toStdString();
    Json answer = co_await client->call(QString::fromLatin1("verify"), std::move(body));
    std::shared_ptr<VaultAccount> account = co_await openAnswer(std::move(answer), unlockKey, client);
    account->keepPresence(email, salt, rounds, secretKey, unlockKey);
    co_return account;
}

QCoro::Task<std::shared_ptr<VaultAccount>> VaultAccount::signIn(
    QString email, QString password, SecretKey secretKey, std::shared_ptr<VaultAPI> api)
{
    const QString e = normaliseEmail(email);
    Json saltBody = Json::object();
    saltBody["email"] = e.toStdString();
    const Json saltAnswer = co_await api->call(QString::fromLatin1("salt"), std::move(saltBody));
    const auto [salt, rounds] = readSalt(saltAnswer);

    QFuture<VaultCrypto::DerivedKeys> deriving = deriveOffThread(password, secretKey, e, salt, rounds);
    VaultCrypto::DerivedKeys derived = co_await deriving;
    password.fill(QLatin1Char('\0'));
    Json loginBody = Json::object();
    loginBody["email"] = e.toStdString();
    loginBody["proof"] = derived.proof.toStdString();
    Json answer = co_await api->call(QString::fromLatin1("login"), std::move(loginBody));
    std::shared_ptr<VaultAccount> account = co_await openAnswer(std::move(answer), derived.unlock, std::move(api));
    account->keepPresence(e, salt, rounds, std::move(secretKey), derived.unlock);
    co_return account;
}

QByteArray VaultAccount::verifier(const VaultCrypto::SymmetricKey& unlock)
{
    return Crypto::hmac(Crypto::HashAlgorithm::sha256, unlock.view(), QByteArrayLiteral("QV1 presence"));
}

void VaultAccount::keepPresence(
    QString email, QByteArray salt, qint64 rounds, SecretKey secretKey, const VaultCrypto::SymmetricKey& unlock)
{
    m_presence = Presence {std::move(email), std::move(salt), rounds, std::move(secretKey), verifier(unlock)};
}

QCoro::Task<bool> VaultAccount::checkPassword(QString password) const
{
    if (!m_presence || password.isEmpty())
        co_return false;
    // Copies: the account may go (a lock) while the derivation runs.
    const Presence kept = *m_presence;
    QFuture<VaultCrypto::DerivedKeys> deriving = deriveOffThread(password, kept.secretKey, kept.email, kept.salt, kept.rounds);
    password.fill(QLatin1Char('\0'));
    const VaultCrypto::DerivedKeys derived = co_await deriving;
    co_return Crypto::equalConstantTime(verifier(derived.unlock), kept.verifier);
}

std::pair<QByteArray, qint64> VaultAccount::readSalt(const Json& answer)
{
    const auto saltText = AnswerJson::text(answer, "salt");
    const Json* roundsValue = member(answer, "rounds");
    if (!saltText || !roundsValue || !roundsValue->is_number())
        throw VaultError::damaged();
    const auto salt = Codec::fromBase64(*saltText);
    if (!salt)
        throw VaultError::damaged();
    // A number written with a fraction part ("10000.0") is still a whole number; 10000.5 is not.
    std::optional<qint64> rounds;
    if (roundsValue->is_number_integer()) {
        rounds = roundsValue->is_number_unsigned() && roundsValue->get<quint64>() > quint64(maxRounds)
            ? maxRounds + 1
            : roundsValue->get<qint64>();
    } else {
        const double d = roundsValue->get<double>();
        if (d == std::trunc(d))
            rounds = d < double(minRounds) ? minRounds - 1 : d > double(maxRounds) ? maxRounds + 1 : qint64(d);
    }
    if (!rounds)
        throw VaultError::damaged();
    if (*rounds < minRounds || *rounds > maxRounds)
        throw VaultError::unsupported();
    return {*salt, *rounds};
}

QCoro::Task<std::shared_ptr<VaultAccount>> VaultAccount::openAnswer(
    Json answer, VaultCrypto::SymmetricKey unlock, std::shared_ptr<VaultAPI> api)
{
    takeToken(*api, answer);
    co_return std::make_shared<VaultAccount>(AnswerJson::objectOrEmpty(answer, "account"), unlock, std::move(api));
}

VaultAccount::VaultAccount(const Json& account, const VaultCrypto::SymmetricKey& unlock, std::shared_ptr<VaultAPI> api)
    : m_api(std::move(api))
{
    const auto id = AnswerJson::text(account, "id");
    const auto email = AnswerJson::text(account, "email");
    const Json* keys = member(account, "keys");
    const auto sealedAccount = keys ? AnswerJson::text(*keys, "account") : std::nullopt;
    const auto sealedPrivate = keys ? AnswerJson::text(*keys, "private") : std::nullopt;
    if (!id || !email || !sealedAccount || !sealedPrivate)
        throw VaultError::damaged();
    m_id = *id;
    m_email = *email;
    m_accountKey = VaultCrypto::openKey(*sealedAccount, unlock, QStringLiteral("account key"));

    QByteArray opened = VaultCrypto::open(*sealedPrivate, m_accountKey, QStringLiteral("private keys"));
    Json privateKeys = Json::parse(opened.constData(), opened.constData() + opened.size()); // throws when not JSON
    Crypto::wipe(opened);
    auto rawKey = [&](const char* name) -> VaultCrypto::SymmetricKey {
        const auto value = AnswerJson::text(privateKeys, name);
        auto bytes = value ? Codec::fromBase64(*value) : std::nullopt;
        if (!bytes || bytes->size() != Crypto::X25519::keySize)
            throw VaultError::damaged();
        VaultCrypto::SymmetricKey key(*bytes);
        Crypto::wipe(*bytes);
        return key;
    };
    m_agreeKey = rawKey("agree");
    m_signKey = rawKey("sign");
    if (privateKeys.is_object())
        for (auto& [name, value] : privateKeys.items())
            if (value.is_string())
                value = std::string(value.get<std::string>().size(), '\0');

    if (const Json* spaces = member(account, "spaces"); spaces && spaces->is_object()) {
        QMap<QString, QString> table;
        bool allText = true;
        for (const auto& [name, sealed] : spaces->items()) {
            if (!sealed.is_string()) {
                allText = false;
                break;
            }
            table.insert(QString::fromStdString(name), AnswerJson::string(sealed));
        }
        if (allText)
            m_spaceKeys = table;
    }
}

QCoro::Task<VaultSpace> VaultAccount::space(QString name)
{
    const auto self = shared_from_this(); // the account outlives the wait
    if (const auto known = m_spaceKeys.constFind(name); known != m_spaceKeys.constEnd())
        co_return VaultSpace(name, VaultCrypto::openKey(*known, m_accountKey, spaceLabel(name)), m_api);

    const VaultCrypto::SymmetricKey fresh = VaultCrypto::newKey();
    Json body = Json::object();
    body["space"] = name.toStdString();
    body["key"] = VaultCrypto::sealKey(fresh, m_accountKey, spaceLabel(name)).toStdString();
    const Json answer = co_await m_api->call(QString::fromLatin1("space"), std::move(body));
    const auto key = AnswerJson::text(answer, "key");
    if (!key)
        throw VaultError::damaged();
    // The server answers with the key the space has, which may not be the one just sent.
    const QString sealed = *key;
    m_spaceKeys.insert(name, sealed);
    co_return VaultSpace(name, VaultCrypto::openKey(sealed, m_accountKey, spaceLabel(name)), m_api);
}

VaultAccount::SealMark VaultAccount::SealMark::of(std::string_view sealed)
{
    SealMark mark;
    mark.size = sealed.size();
    const std::size_t head = std::min<std::size_t>(16, sealed.size());
    const std::size_t tail = std::min<std::size_t>(24, sealed.size());
    std::memcpy(mark.ends, sealed.data(), head);
    std::memcpy(mark.ends + 16, sealed.data() + sealed.size() - tail, tail);
    return mark;
}

bool VaultAccount::SealMark::marks(std::string_view sealed) const
{
    if (sealed.size() != size)
        return false;
    if (size >= 24)
        return std::memcmp(ends, sealed.data(), 16) == 0
            && std::memcmp(ends + 16, sealed.data() + size - 24, 24) == 0;
    return *this == of(sealed);
}

namespace {

// A space's opened key, found by its name's bytes as an answer holds them; one text of the name
// serves every entry of the space.
struct SpaceKey {
    std::string name;
    QString text;
    VaultCrypto::SymmetricKey key;
};

// A fingerprint of what the server keeps beside an item's seals, as readBookkeeping reads it: the
// type of each member and, for texts and numbers, their bytes (other values read as fixed ones).
// Word by word, not cryptographic: two items that collide can only show the times, size or app
// of the item as it was last listed, which a server could show anyway.
class KeptPrint {
public:
    explicit KeptPrint(const ItemMembers& m)
    {
        for (const Json* value : {m.space, m.size, m.from, m.created, m.updated, m.trashed, m.version}) {
            if (!value) {
                add(0);
                continue;
            }
            add(quint64(value->type()) + 1);
            switch (value->type()) {
            case Json::value_t::string: addText(value->get_ref<const std::string&>()); break;
            case Json::value_t::number_integer: add(quint64(value->get<qint64>())); break;
            case Json::value_t::number_unsigned: add(value->get<quint64>()); break;
            case Json::value_t::number_float: {
                const double d = value->get<double>();
                quint64 bits;
                std::memcpy(&bits, &d, sizeof bits);
                add(bits);
                break;
            }
            default: break;
            }
        }
    }
    // Never 0, which marks an item whose bookkeeping must be read again.
    quint64 value() const
    {
        quint64 hash = m_lanes[0];
        for (int i = 1; i < lanes; ++i)
            hash = mix(hash ^ mix(m_lanes[i] + quint64(i)));
        return hash ? hash : 1;
    }

private:
    static quint64 mix(quint64 word)
    {
        word *= 0xff51afd7ed558ccdULL;
        return word ^ (word >> 32);
    }
    // Words go to four lanes in turn, so the multiplications do not wait on one another.
    void add(quint64 word)
    {
        quint64& lane = m_lanes[m_next++ % lanes];
        lane = mix(lane ^ word);
    }
    void addText(const std::string& text)
    {
        add(text.size());
        const char* at = text.data();
        std::size_t left = text.size();
        for (; left >= 8; at += 8, left -= 8) {
            quint64 word;
            std::memcpy(&word, at, 8);
            add(word);
        }
        if (left) {
            quint64 word = 0;
            std::memcpy(&word, at, left);
            add(word);
        }
    }
    static constexpr int lanes = 4;
    quint64 m_lanes[lanes] = {0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL, 0x2545f4914f6cdd1dULL};
    unsigned m_next = 0;
};

// The members of a listing's items, found a few items before they are read. A listing is a walk
// over thousands of small blocks the parser left apart (each item's object, its members, each
// text and its characters), each found only through the one before. Asking for each block a few
// items ahead lets the waits for memory overlap instead of following one another.
class MembersAhead {
public:
    explicit MembersAhead(const Json::array_t& items)
        : m_items(items)
    {
        for (std::size_t i = 0; i < 3 * step; ++i)
            advance(i);
    }

    // The members of item `position`; positions are asked in order.
    const ItemMembers& at(std::size_t position)
    {
        advance(position + 3 * step);
        return m_found[position % ring];
    }

private:
    static constexpr std::size_t step = 4;
    static constexpr std::size_t ring = 2 * step;

    // Every call moves each block one stage closer: the item's object, its members, the members'
    // texts, then their characters (for a sealed text also its end, where the mark reads).
    void advance(std::size_t far)
    {
        if (far < m_items.size())
            if (const auto* object = m_items[far].get_ptr<const Json::object_t*>())
                __builtin_prefetch(object);
        if (far >= step && far - step < m_items.size())
            if (const auto* object = m_items[far - step].get_ptr<const Json::object_t*>()) {
                const char* members = reinterpret_cast<const char*>(object->data());
                const std::size_t bytes = object->size() * sizeof(*object->data());
                for (std::size_t line = 0; line < bytes; line += 64)
                    __builtin_prefetch(members + line);
            }
        if (far >= 2 * step && far - 2 * step < m_items.size()) {
            ItemMembers& found = m_found[(far - 2 * step) % ring];
            found = ItemMembers(m_items[far - 2 * step]);
            for (const Json* text : {found.id, found.space, found.key, found.data, found.from, found.created, found.updated})
                if (text)
                    if (const auto* string = text->get_ptr<const std::string*>())
                        __builtin_prefetch(string);
        }
        if (far >= 3 * step && far - 3 * step < m_items.size()) {
            const ItemMembers& found = m_found[(far - 3 * step) % ring];
            for (const Json* text : {found.id, found.key, found.data, found.created, found.updated})
                if (text)
                    if (const auto* string = text->get_ptr<const std::string*>()) {
                        __builtin_prefetch(string->data());
                        if (string->size() > 64)
                            __builtin_prefetch(string->data() + string->size() - 24);
                    }
        }
    }

    const Json::array_t& m_items;
    ItemMembers m_found[ring];
};

} // namespace

VaultAccount::Listing VaultAccount::open(const Json& answer, const QMap<QString, QString>& spaceKeys,
    const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache)
{
    // Two small opens per item: the last key is overwritten once, as the listing ends.
    const Crypto::AeadBatch batch;
    std::vector<SpaceKey> keys;
    for (auto it = spaceKeys.constBegin(); it != spaceKeys.constEnd(); ++it) {
        try {
            keys.push_back(SpaceKey {
                it.key().toStdString(), it.key(), VaultCrypto::openKey(it.value(), accountKey, spaceLabel(it.key()))});
        } catch (...) {
            // A space whose key does not open is left out; its items go with it.
        }
    }
    Listing listing;
    // A list with one element that is not an object lists nothing, as a space's own listing reads
    // it; the cache then empties too.
    const Json& items = AnswerJson::objectList(answer, "items");
    if (items.empty())
        return listing;

    static const Opened nothingBefore;
    const Opened& before = cache ? *cache : nothingBefore;
    // The items of the last listing by id, made only once an item is not where it stood.
    std::optional<QHash<QUuid, std::size_t>> beforeById;
    // Items are compared with the last listing in step: `next` is the one expected next. While
    // every item is exactly the one expected, nothing is built; the first that is not (or an
    // item missing at the end) makes the new list from the ones passed so far.
    std::size_t next = 0;
    bool apart = false;
    QList<VaultEntry> entries; // in the answer's order, once apart
    std::vector<OpenedItem> listed;
    const auto goApart = [&] {
        if (apart)
            return;
        apart = true;
        Memory::reserveToFill(entries, items.size());
        Memory::reserveToFill(listed, items.size());
        for (std::size_t i = 0; i < next; ++i) {
            listed.push_back(before.items[i]);
            listed.back().at = entries.size();
            entries.push_back(before.entries[before.items[i].at]);
        }
    };

    const Json::array_t& array = items.get_ref<const Json::array_t&>();
    MembersAhead ahead(array);
    for (std::size_t position = 0; position < array.size(); ++position) {
        const ItemMembers& members = ahead.at(position); // every position, in order
        const Json* space = members.space;
        if (!space || !space->is_string())
            continue;
        const std::string& spaceName = space->get_ref<const std::string&>();
        const auto spaceKey
            = std::find_if(keys.begin(), keys.end(), [&](const SpaceKey& k) { return k.name == spaceName; });
        if (spaceKey == keys.end())
            continue;
        const Json* data = members.data;
        const Json* key = members.key;
        const Json* idValue = members.id;
        if (!data || !data->is_string() || !key || !key->is_string() || !idValue || !idValue->is_string()
            || idValue->get_ref<const std::string&>().size() != sizeof(OpenedItem::id))
            continue; // nothing to open: dropped, as an item that does not open
        const std::string& idText = idValue->get_ref<const std::string&>();
        const std::string& sealedKey = key->get_ref<const std::string&>();
        const std::string& sealedData = data->get_ref<const std::string&>();
        const quint64 kept = KeptPrint(members).value();
        const auto sameSeals = [&](const OpenedItem& known) {
            return std::memcmp(known.id, idText.data(), sizeof known.id) == 0 && known.wrapped.marks(sealedKey)
                && known.data.marks(sealedData);
        };

        // The item where it stood, or elsewhere in the last listing.
        const OpenedItem* known = nullptr;
        if (next < before.items.size() && sameSeals(before.items[next])) {
            known = &before.items[next];
            if (known->kept == kept && !apart) {
                ++next; // exactly as before: nothing to build yet
                continue;
            }
        } else if (!before.items.empty()) {
            if (!beforeById) {
                beforeById.emplace();
                beforeById->reserve(qsizetype(before.items.size()));
                for (std::size_t i = before.items.size(); i-- > 0;)
                    beforeById->insert(before.entries[before.items[i].at].id, i); // the first of an id wins
            }
            const auto id = members.itemId();
            const auto found = id ? beforeById->constFind(*id) : beforeById->constEnd();
            if (found != beforeById->constEnd() && sameSeals(before.items[*found]))
                known = &before.items[*found];
        }
        OpenedItem now;
        std::memcpy(now.id, idText.data(), sizeof now.id);
        now.wrapped = SealMark::of(sealedKey);
        now.data = SealMark::of(sealedData);
        now.kept = kept;
        // The same seals in the same space: the record and key are the ones opened before; only
        // what the server keeps beside them is read again when it changed.
        if (known && before.entries[known->at].space == spaceKey->text) {
            goApart();
            next = std::size_t(known - before.items.data()) + 1;
            entries.push_back(before.entries[known->at]);
            if (known->kept != now.kept && !members.readBookkeeping(entries.back()))
                now.kept = 0;
            now.at = entries.size() - 1;
            listed.push_back(now);
            continue;
        }
        try {
            bool timesRead = true;
            VaultEntry entry = members.unlock(spaceKey->key, &timesRead);
            entry.space = spaceKey->text;
            ++listing.opened;
            if (!timesRead)
                now.kept = 0; // a time that stood as "now" is read again next time
            goApart();
            now.at = entries.size();
            listed.push_back(now);
            entries.push_back(std::move(entry));
        } catch (...) {
            // An item that does not open is dropped without a word.
        }
    }

    if (!apart && next == before.items.size()) {
        // Every item as the last listing had it, in its place: that listing stands, shared.
        listing.cache = cache;
        if (cache)
            listing.entries = cache->entries;
        return listing;
    }
    goApart();
    if (const std::vector<qsizetype> place = VaultEntry::sortNewestFirst(entries); !place.empty())
        for (OpenedItem& it : listed)
            it.at = place[std::size_t(it.at)];
    auto opened = std::make_shared<Opened>();
    opened->entries = entries;
    opened->items = std::move(listed);
    listing.entries = std::move(entries);
    listing.cache = std::move(opened);
    return listing;
}

QFuture<std::shared_ptr<VaultAccount::Listing>> VaultAccount::openOffThread(VaultAPI::Body body,
    const QMap<QString, QString>& spaceKeys, const VaultCrypto::SymmetricKey& accountKey, const OpenedCache& cache)
{
    // The copies are cheap: the cache and the space keys are implicitly shared, the answer moves.
    return QtConcurrent::run(&BlockingPool::shared(), [body = std::move(body), spaceKeys, accountKey, cache]() mutable {
        // A listing that stopped short or cannot be read is no listing: read as an empty one, it
        // would show an empty vault after a connection that broke while the answer was coming. Qt
        // does not always report a chunked answer cut off by the peer's close, so an answer that
        // does not unpack or parse to its end counts as well.
        const std::optional<Json> parsed = std::move(body).parsedIfWhole();
        if (!parsed || parsed->is_discarded())
            return std::shared_ptr<Listing>();
        return std::make_shared<Listing>(open(*parsed, spaceKeys, accountKey, cache));
    });
}

QCoro::Task<QList<VaultEntry>> VaultAccount::everything()
{
    const auto self = shared_from_this();
    // Opened as it arrives: the parse off the main thread reads the listing while the rest of it
    // is still coming.
    VaultAPI::Body answer = co_await m_api->callForArrivingBody(QString::fromLatin1("items"));
    OpenedCache cache;
    {
        std::lock_guard guard(m_openedLock);
        cache = m_opened;
    }
    // Opening thousands of items is real work: it runs off the main thread with copies of what it needs.
    QFuture<std::shared_ptr<Listing>> opening = openOffThread(std::move(answer), m_spaceKeys, m_accountKey, cache);
    cache = OpenedCache(); // the listing's own cache replaces it; this copy would only hold the old one
    const std::shared_ptr<Listing> listing = co_await opening;
    if (!listing)
        throw VaultError::unreachable(QStringLiteral("the answer stopped short or could not be read"));
    {
        std::lock_guard guard(m_openedLock);
        m_opened = std::move(listing->cache);
        m_lastOpened = listing->opened;
    }
    co_return std::move(listing->entries);
}

QCoro::Task<VaultUsage> VaultAccount::usage()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QString::fromLatin1("me"));
    co_return VaultUsage::from(AnswerJson::objectOrEmpty(answer, "usage"));
}

QCoro::Task<QString> VaultAccount::restore(VaultEntry entry, QString folder, VaultCrypto::Progress progress)
{
    return VaultFiles::restore(std::move(entry), m_api, std::move(folder), std::move(progress));
}

QCoro::Task<VaultAccount::Changes> VaultAccount::changes(std::optional<QString> since)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    if (since)
        body["since"] = since->toStdString();
    const Json answer = co_await m_api->call(QString::fromLatin1("items"), std::move(body));
    Changes changes;
    if (const Json* items = member(answer, "items"); items && items->is_array())
        changes.count = int(items->size());
    changes.now = AnswerJson::text(answer, "now");
    co_return changes;
}

QCoro::Task<bool> VaultAccount::travelMode()
{
    const auto self = shared_from_this();
    const Json answer = co_await m_api->call(QString::fromLatin1("me"));
    const Json* account = member(answer, "account");
    const Json* travel = account ? member(*account, "travel") : nullptr;
    co_return travel && travel->is_boolean() && travel->get<bool>();
}

QCoro::Task<void> VaultAccount::startTravelling()
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["on"] = true;
    co_await m_api->call(QString::fromLatin1("travel"), std::move(body));
}

QCoro::Task<void> VaultAccount::stopTravelling(QString password, SecretKey secretKey)
{
    const auto self = shared_from_this();
    // Derived with the e-mail the account holds, never one typed anew, so the proof is the
    // sign-in proof exactly.
    const QString email = m_email;
    Json saltBody = Json::object();
    saltBody["email"] = email.toStdString();
    const Json saltAnswer = co_await m_api->call(QString::fromLatin1("salt"), std::move(saltBody));
    const auto [salt, rounds] = readSalt(saltAnswer);
    QFuture<VaultCrypto::DerivedKeys> deriving = deriveOffThread(password, secretKey, email, salt, rounds);
    const VaultCrypto::DerivedKeys derived = co_await deriving;
    password.fill(QLatin1Char('\0'));
    Json body = Json::object();
    body["on"] = false;
    body["proof"] = derived.proof.toStdString();
    co_await m_api->call(QString::fromLatin1("travel"), std::move(body));
}
