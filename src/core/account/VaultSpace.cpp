/*
 * Reads and writes the sealed items of one vault space through VaultAPI. Each item has its own
 * key, sealed with the space key m_key, and its record is sealed with that item key. Reading goes
 * from JSON through ItemMembers, which finds the wanted members in one pass, to openItem, which
 * opens key and record and then reads the unsealed bookkeeping. Writing goes through lockedBody,
 * and save() opens the server's answer, so the returned entry carries the version the next save
 * sends. list() and save() use m_key after waiting, so the VaultSpace must outlive their tasks.
 */
#include "core/account/VaultSpace.h"

#include "core/VaultError.h"
#include "core/account/AnswerJson.h"
#include "core/account/ItemMembers.h"
#include "platform/Clock.h"
#include "text/VaultTime.h"

using Json = nlohmann::ordered_json;

namespace {

using AnswerJson::member;

Json idBody(const VaultEntry& entry)
{
    return Json {{"id", VaultCrypto::idText(entry.id).toStdString()}};
}

} // namespace

VaultSpace::VaultSpace(QString space, VaultCrypto::SymmetricKey key, std::shared_ptr<VaultAPI> api)
    : m_space(std::move(space))
    , m_key(std::move(key))
    , m_api(std::move(api))
{ }

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), without a calendar object.
qint64 daysFromCivil(int y, int m, int d)
{
    // The year is counted from March, so a leap day is the last day of its year and shifts no
    // later month. 2001-01-01 becomes day 306 of year 2000: era 5, year of era 0, and 5 * 146097 +
    // 306 - 719468 = 11323 days.
    y -= m <= 2;
    // January and February of year 0 arrive here as year -1; taking 399 off first makes the
    // division round down, to era -1 and year of era 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reads exactly YYYY-MM-DDTHH:MM:SS.fff…(Z|±HH:MM). Every listing reads two of these per item, so
// this stays a plain scan rather than a regular expression and a date parser.
std::optional<double> readStamp(const std::string& t)
{
    // Checks its own bounds, so it may be called before the length of the text is known.
    auto digits = [&](size_t at, size_t n, int& out) {
        if (at + n > t.size())
            return false;
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    // The length test stands after the first digits call but before t[4], the first direct index;
    // from there up to t[19] every index is in range.
    if (!digits(0, 4, y) || t.size() < 20 || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' || !digits(8, 2, d)
        || t[10] != 'T' || !digits(11, 2, h) || t[13] != ':' || !digits(14, 2, mi) || t[16] != ':' || !digits(17, 2, s)
        || t[19] != '.')
        return std::nullopt;
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Second 60 is let in for leap seconds and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return std::nullopt;
    size_t at = 20;
    double fraction = 0;
    double scale = 0.1;
    const size_t fractionStart = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
        fraction += (t[at] - '0') * scale;
        scale /= 10;
        ++at;
    }
    // At least one digit must follow the point, and a zone must follow the digits.
    if (at == fractionStart || at >= t.size())
        return std::nullopt;
    int offset = 0;
    if (t[at] == 'Z') {
        ++at;
    } else if (t[at] == '+' || t[at] == '-') {
        int oh, om;
        if (!digits(at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' || !digits(at + 4, 2, om) || oh > 23
            || om > 59)
            return std::nullopt;
        // The offset is taken off below: 12:00:00.0+02:00 gives 7200 and so 10:00 UTC.
        offset = (t[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != t.size())
        return std::nullopt;
    const double unix = double(daysFromCivil(y, mo, d)) * 86400.0 + h * 3600 + mi * 60 + s - offset;
    return unix - Clock::unixOffset + fraction;
}

} // namespace

namespace {

std::optional<double> readTime(const Json* value)
{
    if (value && value->is_string())
        return readStamp(value->get_ref<const std::string&>());
    return std::nullopt;
}

} // namespace

// A time that is missing or does not read becomes now, so two reads of the same item can differ.
// ItemMembers::readBookkeeping returns whether that happened.
double VaultSpace::date(const Json* value)
{
    if (const auto when = readTime(value))
        return *when;
    return VaultTime::now();
}

std::optional<QUuid> VaultSpace::itemId(const Json& item)
{
    return ItemMembers(item).itemId();
}

std::optional<QUuid> ItemMembers::itemId() const
{
    if (!id || !id->is_string())
        return std::nullopt;
    const std::string& text = id->get_ref<const std::string&>();
    // Only the plain 8-4-4-4-12 form: no braces, no other spellings. Read from the JSON's own
    // bytes: a text of anything but 36 ASCII characters is no id.
    if (text.size() != 36)
        return std::nullopt;
    const QLatin1StringView latin(text.data(), qsizetype(text.size()));
    const QUuid uuid = QUuid::fromString(latin);
    // fromString gives the null id for text it cannot read, so a null result counts only when the
    // text really spells it.
    if (uuid.isNull() && latin != QLatin1StringView("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

// The slots point into the JSON and copy nothing, so `item` must outlive this object.
ItemMembers::ItemMembers(const Json& item)
{
    if (!item.is_object())
        return;
    for (const auto& [name, value] : item.get_ref<const Json::object_t&>()) {
        const Json** slot = nullptr;
        // The length picks the few names worth comparing. A member whose name has another length
        // needs a case of its own.
        switch (name.size()) {
        case 2: slot = name == "id" ? &id : nullptr; break;
        case 3: slot = name == "key" ? &key : nullptr; break;
        case 4:
            slot = name == "data" ? &data : name == "size" ? &size : name == "from" ? &from : nullptr;
            break;
        case 5: slot = name == "space" ? &space : nullptr; break;
        case 7:
            slot = name == "created" ? &created : name == "updated" ? &updated : name == "trashed" ? &trashed
                : name == "version"                                                              ? &version
                                                                                                 : nullptr;
            break;
        default: break;
        }
        if (slot && !*slot)
            *slot = &value;
    }
}

namespace {

const QString vaultName = QStringLiteral("vault");

// A text member into `into`, or `fallback` when there is none; an equal text already there stays,
// so a listing of thousands of items shares one copy of each space and app name.
void readName(const Json* value, QString& into)
{
    if (!value || !value->is_string()) {
        into = vaultName;
        return;
    }
    const std::string& utf8 = value->get_ref<const std::string&>();
    const QUtf8StringView text(utf8.data(), qsizetype(utf8.size()));
    if (!QAnyStringView::equal(into, text))
        into = text.toString();
}

} // namespace

void VaultSpace::readBookkeeping(const Json& item, VaultEntry& e)
{
    ItemMembers(item).readBookkeeping(e);
}

bool ItemMembers::readBookkeeping(VaultEntry& e) const
{
    readName(space, e.space);
    e.size = 0;
    if (size && size->is_number()) {
        const double d = size->get<double>();
        // A fraction is cut off, 12.7 to 12, and a number that is not finite becomes 0, as does a
        // size given as text.
        e.size = size->is_number_integer() ? size->get<qint64>() : (std::isfinite(d) ? qint64(d) : 0);
    }
    readName(from, e.from);
    bool timesRead = true;
    // One unreadable time clears timesRead for the rest of the item, and that time becomes now.
    const auto date = [&timesRead](const Json* value) {
        const auto when = readTime(value);
        timesRead = timesRead && when;
        return when ? *when : VaultTime::now();
    };
    e.created = date(created);
    e.updated = date(updated);
    // Only a time text puts an item in the Trash (an unreadable one as of now); a number, a flag
    // or anything else is no trashed time at all.
    e.trashed.reset();
    if (trashed && trashed->is_string())
        e.trashed = date(trashed);
    // A missing version, a text or a number written as 3.0 reads as 1.
    e.version = 1;
    if (version && version->is_number_integer())
        e.version = version->get<qint64>();
    return timesRead;
}

VaultEntry VaultSpace::entry(const Json& item, const QUuid& id, VaultRecord record, VaultCrypto::SymmetricKey key)
{
    VaultEntry e;
    e.id = id;
    e.record = std::move(record);
    readBookkeeping(item, e);
    e.key = std::move(key);
    return e;
}

namespace {

VaultEntry openItem(const ItemMembers& members, const VaultCrypto::SymmetricKey* spaceKey,
    const VaultCrypto::SymmetricKey* itemKey, bool* timesRead = nullptr)
{
    const auto id = members.itemId();
    const Json* data = members.data;
    const Json* sealedKey = members.key;
    // The sealed key must be there even when the caller passes an item key.
    if (!id || !data || !data->is_string() || !sealedKey || !sealedKey->is_string())
        throw VaultError::damaged();
    const VaultCrypto::ItemLabels labels(*id);
    VaultCrypto::SymmetricKey key;
    // A given item key wins over the space key, and then the sealed key is not opened.
    if (itemKey)
        key = *itemKey;
    else if (spaceKey)
        key = VaultCrypto::openKeyWith(sealedKey->get_ref<const std::string&>(), *spaceKey, labels.key());
    else
        throw VaultError::damaged();
    const QByteArray body = VaultCrypto::openWith(data->get_ref<const std::string&>(), key, labels.data());
    VaultEntry e;
    e.id = *id;
    e.record = VaultRecord::fromJson(body);
    const bool read = members.readBookkeeping(e);
    if (timesRead)
        *timesRead = read;
    // Moved only now, since opening the data above still needs it.
    e.key = std::move(key);
    return e;
}

} // namespace

VaultEntry VaultSpace::unlock(
    const Json& item, const VaultCrypto::SymmetricKey* spaceKey, const VaultCrypto::SymmetricKey* itemKey)
{
    return openItem(ItemMembers(item), spaceKey, itemKey);
}

VaultEntry ItemMembers::unlock(const VaultCrypto::SymmetricKey& spaceKey, bool* timesRead) const
{
    return openItem(*this, &spaceKey, nullptr, timesRead);
}

Json VaultSpace::lockedBody(const VaultRecord& record, const QUuid& id, const VaultCrypto::SymmetricKey& itemKey) const
{
    const QString idText = VaultCrypto::idText(id);
    const QByteArray json = record.toJson();
    Json body = Json::object();
    body["id"] = idText.toStdString();
    body["space"] = m_space.toStdString();
    // The labels tie both seals to this item's id and must match the ones openItem takes from
    // ItemLabels, or the item would not open again.
    body["data"] = VaultCrypto::seal(json, itemKey, QStringLiteral("data:") + idText).toStdString();
    body["key"] = VaultCrypto::sealKey(itemKey, m_key, QStringLiteral("item:") + idText).toStdString();
    body["travel"] = record.travelSafe.value_or(false);
    return body;
}

QCoro::Task<QList<VaultEntry>> VaultSpace::list(bool includeTrash) const
{
    const Json answer = co_await m_api->call(QString::fromLatin1("items"));
    QList<VaultEntry> entries;
    for (const Json& item : AnswerJson::objectList(answer, "items")) {
        // Each item has its own try, so one that fails does not cost the rest; a failed call above
        // still reaches the caller.
        try {
            VaultEntry e = unlock(item, &m_key, nullptr);
            if (e.space == m_space && (includeTrash || !e.trashed))
                entries.push_back(std::move(e));
        } catch (...) {
            // Malformed items and items of other spaces are left out without a word.
        }
    }
    VaultEntry::sortNewestFirst(entries);
    co_return entries;
}

QCoro::Task<VaultEntry> VaultSpace::save(VaultRecord record, std::optional<VaultEntry> replacing) const
{
    // A replaced item keeps its id and key and sends its version; a new one gets a fresh id and
    // key and version 0.
    const QUuid id = replacing ? replacing->id : QUuid::createUuid();
    const VaultCrypto::SymmetricKey itemKey = replacing ? replacing->key : VaultCrypto::newKey();
    Json body = lockedBody(record, id, itemKey);
    // "file" tells the server the item keeps the contents it already has.
    body["type"] = replacing && replacing->isFile() ? "file" : "record";
    body["version"] = replacing ? replacing->version : 0;
    const Json answer = co_await m_api->call(QString::fromLatin1("put"), std::move(body));
    // An answer whose item lacks an id, data or key throws VaultError::damaged, though the put has
    // already been answered.
    co_return unlock(AnswerJson::objectOrEmpty(answer, "item"), &m_key, nullptr);
}

QCoro::Task<void> VaultSpace::trash(const VaultEntry& entry) const
{
    // The body is built before the wait, so `entry` is not read after it.
    co_await m_api->call(QString::fromLatin1("trash"), idBody(entry));
}

QCoro::Task<void> VaultSpace::untrash(const VaultEntry& entry) const
{
    co_await m_api->call(QString::fromLatin1("restore"), idBody(entry));
}

QCoro::Task<void> VaultSpace::purge(const VaultEntry& entry) const
{
    co_await m_api->call(QString::fromLatin1("purge"), idBody(entry));
}

QCoro::Task<VaultUsage> VaultSpace::usage() const
{
    const Json answer = co_await m_api->call(QString::fromLatin1("me"));
    co_return VaultUsage::from(AnswerJson::objectOrEmpty(answer, "usage"));
}
