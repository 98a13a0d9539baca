#pragma once
// Reading the free text of notes (Apple-style HTML bodies or plain text from files) and turning
// what it holds into ready-to-save records: API keys and secret settings, logins, Wi-Fi networks,
// bank cards, bank accounts, crypto wallets, recovery codes, PINs and door codes, and software
// licences. Each find names the note it came from and carries a hint whose secret part is masked.
//
// Pure functions: no state, no files, no vault, no network; any thread. Nothing here throws; text
// that can't be used yields nothing. The finds of a note come in a fixed order: its API keys first,
// in the order the key finder reports them, then one find per block in block order.
#include "core/apikeys/VaultKeys.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace VaultNotes {

// The longest body read, in characters: what the notes sheet hands over. The rest is ignored.
inline constexpr qsizetype maxBody = qsizetype(2) << 20;
// A line longer than this is taken by no line recogniser (labelled, user/password, heading,
// title-like, web address), which keeps hostile notes from costing time per line.
inline constexpr qsizetype maxLine = 4096;

// One record found in a note or file.
struct Found {
    VaultRecord record; // new, ready to save
    QString note; // the title of the note it came from, as the caller gave it
    QString hint; // one short line, secret values masked

    bool operator==(const Found&) const = default;
};

// A run of lines of a note that belong together; at most one record comes of it.
struct Block {
    std::optional<QString> heading;
    QStringList lines; // trimmed, none empty

    bool operator==(const Block&) const = default;
};

struct Note {
    QString title;
    QString body;
};

// Every find of every note, in note order; a find that repeats an earlier one (same kind, title
// regardless of case, and secret values) is left out.
QList<Found> read(const QList<Note>& notes);
// One note's finds, each with its origin ("From “title”, under “heading”.") in its notes.
QList<Found> read(const QString& title, const QString& body);
// One note's finds without their origin: notes empty, project set only on API keys.
QList<Found> readBare(const QString& title, const QString& body);

// The body as plain text: line-ending tags become line breaks, other tags go, seven entities are
// decoded (no others), carriage returns go. Not trimmed.
QString plain(const QString& body);
QList<Block> blocks(const QString& text);
// The title without the filler words password, login, pin, code, key (and plurals) and details.
QString cleanTitle(const QString& title);

// Line recognisers. The labelled-line keys are password, username, email, pin, code, website,
// network, licence, cvv, expires, account, sort, name and address.
struct Labelled {
    QString key;
    QString value;
    bool operator==(const Labelled&) const = default;
};
std::optional<Labelled> labelled(const QString& line);

struct UserPassword {
    QString user;
    QString password;
    QString name; // the text before them, often the service
    bool operator==(const UserPassword&) const = default;
};
std::optional<UserPassword> userSlashPassword(const QString& line);

// A card number of 13 to 19 Western digits that passes the Luhn check.
std::optional<QString> cardNumber(const QString& text);
// The Luhn check over the characters as given: any non-digit fails, and an empty text passes.
// (The card rules' own check wants 12 to 19 digits; the two answer different questions.)
bool luhn(const QString& digits);
std::optional<QString> expiry(const QString& text);
std::optional<QString> iban(const QString& text);
std::optional<QString> seedPhrase(const QStringList& lines);
std::optional<QString> website(const QString& text);
// "https://www.shop.example/sign-in" gives "Shop".
QString siteName(const QString& address);
// The host of the first known service the title names, in table order.
std::optional<QString> guessSite(const QString& title);
// The known services: a lower-case name and its site's host, in table order.
const QList<std::pair<QString, QString>>& knownSites();
// At most the first two characters and eight bullets; a value of four or fewer is all bullets.
QString mask(const QString& value);
// Whether a key found in a note is taken as an API key rather than a password or PIN line.
bool isKeyLike(const VaultKeys::Found& found);
// Only letters A to Z and spaces, with at least one space: words, not a key.
bool isPlainWordish(const QString& value);
// The heading a trimmed line gives ("# Bank" or "Bank:"), or none.
std::optional<QString> headingText(const QString& line);

} // namespace VaultNotes
