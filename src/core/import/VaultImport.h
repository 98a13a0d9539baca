#pragma once
// Comma-separated password files as browsers and password managers export them: the places they
// come from, reading their rows and records, and writing logins for two other managers to import.
// Pure functions over text; nothing here touches a file, the network or the screen.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace VaultImport {

// Callers hand in at most this much text (characters); the import sheet refuses larger files.
inline constexpr qsizetype maxText = qsizetype(32) << 20;

// The places a person brings passwords from, in the order they are offered.
enum class Source { apple, google, firefox, edge, onePassword, bitwarden, lastPass, other };

// The shown name, the short name (by which a source's logo is found), the export instructions in
// the interface language, and the symbol's name.
QString name(Source source);
QString short_(Source source); // "short" is a C++ keyword
QString steps(Source source);
QString symbol(Source source);

// Settings (the application's own store) holding the two page addresses named inside the Google
// and Firefox steps, with their defaults.
inline const QString googlePageKey = QStringLiteral("import.googlePasswordsPage");
inline const QString firefoxPageKey = QStringLiteral("import.firefoxPasswordsPage");
inline const QString googlePageDefault = QStringLiteral("https://passwords.google.com");
inline const QString firefoxPageDefault = QStringLiteral("about:logins");

// The layout of an export: which manager will read it.
enum class Style { apple, google };

// The heading synonyms of each column a password export may have, in the order they are tried.
struct Synonyms {
    QStringList title, website, username, password, notes, otp, type;
};
const Synonyms& synonyms();
// A heading as the synonyms are compared with it: white space other than line breaks trimmed from
// both ends, lower-cased.
QString heading(QStringView text);

// A password export's bytes as text, as spreadsheet programs write them: by its byte-order mark
// UTF-8, UTF-16 little- or big-endian; without one UTF-8, or Windows-1252 (of which Latin-1 is a
// part) when the bytes are not UTF-8. None when a marked text doesn't decode. The mark is not kept.
std::optional<QString> text(const QByteArray& bytes);

// The CSV reader. Quirks kept on purpose, since other managers' files rely on them: a quote in the
// middle of a cell opens quoting, a carriage return alone ends a line, blank lines vanish and
// cells are never trimmed. A text that ends inside quotes loses its unfinished last row; when
// `unreadFrom` is given it is set to where that row starts in `text` (none when nothing was lost),
// so a caller can say that the end of the file could not be read.
QList<QStringList> rows(QStringView text, std::optional<qsizetype>* unreadFrom = nullptr);

// Login and note records of a password export, in file order, found by its column headings.
// One-time-code setups go into a "One-time code" field, the label the code display reads.
QList<VaultRecord> read(QStringView text);
// The same from rows `rows` gave, the first being the headings; at most `most` records (all when
// negative), so that a caller may ask whether there are any without making them all.
QList<VaultRecord> read(const QList<QStringList>& table, qsizetype most = -1);

// The whole CSV file of the logins among `entries` (not in the Trash), in the given order.
QString export_(const QList<VaultEntry>& entries, Style style); // "export" is a C++ keyword

} // namespace VaultImport

template <> struct RawCases<VaultImport::Source> {
    using S = VaultImport::Source;
    static constexpr std::array cases {
        RawCase<S> {S::apple, u"apple"},
        RawCase<S> {S::google, u"google"},
        RawCase<S> {S::firefox, u"firefox"},
        RawCase<S> {S::edge, u"edge"},
        RawCase<S> {S::onePassword, u"onePassword"},
        RawCase<S> {S::bitwarden, u"bitwarden"},
        RawCase<S> {S::lastPass, u"lastPass"},
        RawCase<S> {S::other, u"other"},
    };
};
