#pragma once
// The people the person shares with: address, the name given them and when they were last shared
// with. One sealed file per account in the data folder, readable only under that account's key, and
// the people seen in the open vault's shares and requests merged in on the fly. No state in memory:
// every call reads the file again. Main thread only.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class VaultSession;

namespace PeopleBook {

struct Person {
    QString name; // may be empty
    QString email; // trimmed and lower case when remembered; as the server gave it when seeded
    double used = 0; // seconds since 2001; `never` for people only seen in the vault

    bool operator==(const Person&) const = default;
};

// Sorts before every real date and survives the file (the first day of year 1).
inline constexpr double never = -63114076800.0;
// The most people the file keeps.
inline constexpr int most = 200;

// The whole book merged with the people seen in the open vault, most recently used first.
QList<Person> all(const VaultSession& session);
QList<Person> all();
// Notes that the person was shared with now, with an optional name (empty keeps the known one).
void remember(VaultSession& session, const QString& email, const QString& name = {});
void remember(const QString& email, const QString& name = {});
// The non-empty name the book holds for an address, compared without regard to case.
std::optional<QString> name(const VaultSession& session, const QString& email);
std::optional<QString> name(const QString& email);

// --- Parts, for tests ---
// The open account's book file; none while locked.
std::optional<QString> file(const VaultSession& session);
// The file's plain text, a JSON array of {"name", "email", "used"}, and writing it; none when any
// entry lacks one of them or holds the wrong kind of value.
std::optional<QList<Person>> decode(const QByteArray& plain);
QByteArray encode(const QList<Person>& people);
// The people seen in the session's snapshot, unnamed and never used.
QList<Person> seed(const VaultSession& session);
// One person per lower-cased address, first list first; names fill in, the later date wins.
QList<Person> merge(const QList<Person>& first, const QList<Person>& second);

} // namespace PeopleBook
