#pragma once
// Opening locked bank statements with secrets the person marked for them ("Use for statements"):
// reading and checking the named file, ranking the marked secrets by the bank they belong to, and
// trying them on the PDF to write an unlocked copy. The asking app never sees a secret: only the
// copy's path and the item's title leave here. `unlock` runs off the main thread and touches only
// its arguments and the copy's path; the PDF itself is decoded in a helper process, never here.
#include "core/records/VaultEntry.h"
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace VaultStatements {

constexpr int maxTries = 10;
constexpr qint64 maxBytes = 209715200; // 200 MiB: a statement is read whole into memory
inline const QString noMatch = QStringLiteral("locked: no matching password");

// One secret to try. The secret is UTF-8 in bytes of its own, wiped when the candidate goes; it
// never appears in a printed form.
struct Candidate {
    QString title;
    Crypto::SecretBytes secret;
    QString bank; // trimmed of spaces; may be empty

    bool operator==(const Candidate&) const = default;
    QString description() const { return QStringLiteral("Candidate(") + title + QStringLiteral(")"); }
};

struct Outcome {
    enum class Kind { opened, noMatch };
    Kind kind = Kind::noMatch;
    QString file; // opened: the unlocked copy
    QString title; // opened: the item whose secret worked

    bool operator==(const Outcome&) const = default;
    static Outcome opened(QString file, QString title) { return {Kind::opened, std::move(file), std::move(title)}; }
};

// The one error here: its text goes to the asking app as it is (English).
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString& text)
        : std::runtime_error(text.toStdString())
    { }
    QString description() const { return QString::fromStdString(what()); }
};

// The statement's bytes: an absolute path to a regular file of ours, not a link, of 6 bytes to
// 200 MiB, starting "%PDF-". Throws Refused with the text for the asking app.
QByteArray read(const QString& path);

// The marked logins' passwords and identities' numbers outside the Trash, best first: the hint
// naming the bank, then the file name or issuer naming it, then items without a bank, then the
// rest; equal ranks keep the entries' order. At most maxTries.
QList<Candidate> candidates(const QList<VaultEntry>& entries, const std::optional<QString>& hint,
    const QString& fileName, const QString& issuer);

// The words that name a bank in a text: runs of letters and digits, lower case, two or more long,
// without the words every statement shares ("bank", "statement", …).
QStringList words(const QString& text);

// Tries the candidates in order on the locked PDF; on success writes an unprotected copy with
// every page to `file` (created 0600, never over an existing file) and answers opened. noMatch
// writes nothing. Throws Refused: not a PDF, not locked, or the copy could not be made whole.
// The file is decoded by the helper program rariv-reader (beside the application), which
// gets the candidates and the bytes on its standard input and is killed after helperSeconds.
Outcome unlock(const QByteArray& data, const QList<Candidate>& candidates, const QString& file);
constexpr int helperSeconds = 120;
// Where the helper is, for tests and benchmarks run from elsewhere; empty: beside the application.
void setHelper(const QString& path);

// The copy's file name: the statement's, with ":" turned into "-", or "Statement.pdf" when that is
// not a visible name ending ".pdf".
QString copyName(const QString& path);

} // namespace VaultStatements
