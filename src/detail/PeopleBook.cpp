/*
 * Keeps a small address book as a sealed JSON list and reads it afresh for each question. A read
 * goes through file, open and decode, and merge then adds the people seed collects from the
 * session's snapshot. A write starts from that same merged list, puts the new person in front,
 * cuts it to length and seals it again. When the book can't be read, the snapshot's people stand
 * in for it alone.
 */
#include "detail/PeopleBook.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "core/records/SpaceTrim.h"
#include "core/crypto/VaultCrypto.h"
#include "text/VaultTime.h"
#include "platform/Paths.h"
#include "platform/crypto/Hash.h"
#include "platform/files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace PeopleBook {

namespace {

QString trimmed(const QString& text)
{
    return trimSpacesAndTabs(text).toString();
}

// Given to both seal and open, so remember and read have to build it the same way.
QString label(const VaultAccount& account)
{
    return QStringLiteral("people:") + account.id();
}

std::optional<QList<Person>> read(const VaultSession& session)
{
    const std::optional<QString> path = file(session);
    if (!path)
        return std::nullopt;
    QFile in(*path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A failed open and a text that decode refuses both come back as none, as a missing file does,
    // and all() then falls back to the snapshot's people.
    try {
        return decode(VaultCrypto::open(
            QString::fromUtf8(in.readAll()), session.account()->accountKey(), label(*session.account())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QList<Person>> decode(const QByteArray& plain)
{
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // array and so ends at the next check.
    const Json list = Json::parse(plain.constData(), plain.constData() + plain.size(), nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    QList<Person> out;
    for (const Json& p : list) {
        // An entry that isn't an object gets end() three times, so the test below refuses it
        // before any iterator is dereferenced.
        const auto name = p.is_object() ? p.find("name") : p.end();
        const auto email = p.is_object() ? p.find("email") : p.end();
        const auto used = p.is_object() ? p.find("used") : p.end();
        if (name == p.end() || email == p.end() || used == p.end() || !name->is_string() || !email->is_string()
            || !used->is_number())
            return std::nullopt;
        out.append({QString::fromStdString(name->get<std::string>()), QString::fromStdString(email->get<std::string>()),
            used->get<double>()});
    }
    return out;
}

QByteArray encode(const QList<Person>& people)
{
    Json list = Json::array();
    for (const Person& p : people)
        list.push_back({{"name", p.name.toStdString()}, {"email", p.email.toStdString()}, {"used", p.used}});
    return QByteArray::fromStdString(list.dump());
}

std::optional<QString> file(const VaultSession& session)
{
    if (!session.account())
        return std::nullopt;
    // One book per account: a shared file would be replaced by whichever account wrote last.
    const QByteArray digest = Crypto::sha256(session.account()->id().toUtf8()).toHex();
    // The id is hashed, so the name is plain hex whatever characters the id holds. Demo runs have
    // their own prefix and leave the real book alone.
    const QString name = (AppConfig::isDemo() ? QStringLiteral("people-demo-") : QStringLiteral("people-"))
        + QString::fromLatin1(digest) + QStringLiteral(".locked");
    return QDir(Paths::dataFolder()).filePath(name);
}

QList<Person> seed(const VaultSession& session)
{
    const VaultSession::Snapshot& s = session.snapshot();
    QStringList emails;
    for (const auto& share : s.outgoing)
        emails.append(share.person.email);
    for (const VaultEntry& e : s.incoming)
        if (e.sharedBy)
            emails.append(e.sharedBy->email);
    for (const auto& request : s.asked)
        emails.append(request.person.email);
    for (const auto& request : s.asking)
        emails.append(request.person.email);
    QList<Person> out;
    QSet<QString> seen;
    for (const QString& email : emails)
        if (!seen.contains(email)) {
            seen.insert(email);
            out.append({QString(), email, never});
        }
    return out;
}

QList<Person> merge(const QList<Person>& first, const QList<Person>& second)
{
    QList<Person> kept;
    // Lower-cased address to index in kept. The indexes stay right because kept only grows until
    // the sort.
    QHash<QString, qsizetype> at;
    for (const QList<Person>* list : {&first, &second})
        for (const Person& p : *list) {
            const QString key = p.email.toLower();
            const auto found = at.constFind(key);
            if (found == at.cend()) {
                at.insert(key, kept.size());
                kept.append(p);
                continue;
            }
            Person& k = kept[*found];
            if (k.name.isEmpty())
                k.name = p.name;
            k.used = std::max(k.used, p.used);
        }
    // Stable, so equal dates keep their order: the snapshot's people, all dated never, stay as
    // seed listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const Person& a, const Person& b) { return a.used > b.used; });
    return kept;
}

QList<Person> all(const VaultSession& session)
{
    if (!session.account())
        return seed(session);
    const std::optional<QList<Person>> book = read(session);
    if (!book)
        return seed(session);
    return merge(*book, seed(session));
}

void remember(VaultSession& session, const QString& email, const QString& name)
{
    if (!session.account() || !email.contains(QLatin1Char('@')))
        return;
    const Person now {trimmed(name), trimmed(email).toLower(), VaultTime::now()};
    // Going first, the new person's name beats the stored one, and an empty name is filled from
    // it. all() brings the snapshot's people along, so they are written to the file too. The list
    // comes back latest first, so the resize drops those unused for longest.
    QList<Person> book = merge({now}, all(session));
    if (book.size() > most)
        book.resize(most);
    try {
        const QString sealed = VaultCrypto::seal(encode(book), session.account()->accountKey(), label(*session.account()));
        // file() has a value here, since the account was checked on entry.
        SafeWrite::write(*file(session), sealed.toUtf8());
    } catch (const std::exception&) {
        // The old file stays as it was.
    }
}

std::optional<QString> name(const VaultSession& session, const QString& email)
{
    const QString key = email.toLower();
    for (const Person& p : all(session))
        if (p.email.toLower() == key)
            return p.name.isEmpty() ? std::nullopt : std::optional<QString>(p.name);
    return std::nullopt;
}

QList<Person> all()
{
    return all(VaultSession::shared());
}

void remember(const QString& email, const QString& name)
{
    remember(VaultSession::shared(), email, name);
}

std::optional<QString> name(const QString& email)
{
    return name(VaultSession::shared(), email);
}

} // namespace PeopleBook
