#pragma once
// The model side of the inline commands, through which the maker's apps show and change items
// inside their own windows: secret-free views of entries, the lookup of an item by id or name,
// and the rules of an edit. Pure: nothing here reads the session, asks the server or the person.
//
// Views carry metadata only. A secret value never enters one; a secret card or account number
// shows at most its last four characters. Limits count characters as the person sees them
// (grapheme clusters), so an emoji or an accented letter counts once.
#include "bridge/answers/VaultBridgeAnswers.h"
#include "core/records/VaultEntry.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

namespace VaultInline {

// Views are JSON objects whose keys come out sorted when written.
using View = nlohmann::json;

inline const QStringList commands {QStringLiteral("items"), QStringLiteral("item"), QStringLiteral("changes"),
    QStringLiteral("edit"), QStringLiteral("reveal"), QStringLiteral("edit-secret"), QStringLiteral("sign-in"),
    QStringLiteral("new-login"), QStringLiteral("save-membership")};
inline const QStringList metadataOnly {QStringLiteral("items"), QStringLiteral("item"), QStringLiteral("changes")};
// Secret fields that may show their last four characters (exact labels).
inline const QStringList tailLabels {
    QStringLiteral("Card number"), QStringLiteral("Account number"), QStringLiteral("IBAN"), QStringLiteral("Number")};
// Told to the maker's apps whenever the open vault changes or locks.
inline const QString changedNotice = QStringLiteral("com.quenor.vault.changed");

// Characters as the person sees them (extended grapheme clusters).
qsizetype characters(const QString& text);

// --- Views ---

// Summaries of the entries not in the Trash whose title, project and site hold every folded word,
// sorted by lower-cased title (stable). No words: every entry not in the Trash.
View items(const QList<VaultEntry>& entries, const QStringList& words);
View summary(const VaultEntry& entry);
View item(const VaultEntry& entry);
// Entries changed after `since` (every entry without one), with the count of entries not in the
// Trash and the time of the answer. Times are seconds since 2001.
View changes(const QList<VaultEntry>& entries, std::optional<double> since, double now);

// One entry not in the Trash, by its id (either case) or by name as the gated tools find it.
VaultBridgeAnswers::Found find(const QString& name, const QList<VaultEntry>& entries);

// A login's registrable site from its "Website"; none for other kinds.
std::optional<QString> website(const VaultRecord& record);
// Marked secret, or the one-time-code field whatever its mark.
bool isSecret(const VaultRecord::Field& field);
// The last four letters or digits of a secret number with more than seven of them.
std::optional<QString> tail(const VaultRecord::Field& field);
// Secure notes and recovery codes keep their notes to themselves.
bool notesAreSecret(const VaultRecord& record);
// The https page where a login signs in (an http address is taken as https); none otherwise.
std::optional<QUrl> loginPage(const VaultRecord& record);
// An internet date-time ("2025-03-01T09:30:00Z", or with an offset), without fractions of a
// second, as seconds since 2001; none for anything else.
std::optional<double> date(const std::optional<QString>& text);

// --- Edits ---

// A refused change or lookup; its text goes to the app (and the person) as it is.
class Problem : public std::exception {
public:
    explicit Problem(QString text)
        : m_text(std::move(text))
        , m_bytes(m_text.toUtf8())
    { }
    const QString& description() const { return m_text; }
    const char* what() const noexcept override { return m_bytes.constData(); }
    bool operator==(const Problem& other) const { return m_text == other.m_text; }

private:
    QString m_text;
    QByteArray m_bytes;
};

// The change an app asks for: absent parts stay as they are.
struct Edit {
    std::optional<QString> title;
    QList<std::pair<QString, QString>> fields; // label → value, in the order the app sent them
    std::optional<QString> notes;
    bool operator==(const Edit&) const = default;

    // Throws Problem "That change wasn't understood." for text that is not a JSON object.
    static Edit fromJson(const QString& json);
};

// One changed value, for the person's confirmation.
struct Line {
    QString label;
    QString before; // empty for a new field
    QString after;
    bool operator==(const Line&) const = default;
};

// The changed copy and its lines (title, fields by lower-cased label, notes). Throws Problem on
// the first refusal; nothing of the change remains then.
std::pair<VaultRecord, QList<Line>> apply(const Edit& edit, const VaultRecord& record);

// Whether a label sounds like a secret (password, pin, key, token, …, as substrings).
bool looksSecret(const QString& label);

// The copy with the secret field `label` (any case) set to `value`; a "Password" keeps its old
// value in the history. Throws Problem when the first field of that label is not secret.
VaultRecord setSecret(const QString& value, const QString& label, const VaultRecord& record, double at);

// The secret field a reveal or edit-secret names; without a label the first secret with a value
// that is not the one-time code.
std::optional<VaultRecord::Field> secretField(const std::optional<QString>& label, const VaultRecord& record);

// "x y width height" in the app's screen coordinates (y up); none unless exactly four numbers,
// a positive size and every magnitude below 100,000.
std::optional<QRectF> rect(const std::optional<QString>& text);

} // namespace VaultInline
