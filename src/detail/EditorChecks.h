#pragma once
// The item editor's rules as plain values: the live checks of an IBAN, a card number and an expiry
// date while they are typed, and reading the form back into the record that saving stores. The
// editor only asks them and writes their answers into its inputs, so tests can run them as tables.
//
// Checks advise and never block typing; a finding is held back until the value is complete (as
// long as it can be) or editing of the field ends, so nobody is warned about a number half typed.
// Values worked out from an IBAN only ever go into inputs that are still empty.
#include "core/records/VaultRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace EditorChecks {

// The labels the editor checks or fills in.
inline const QString iban = QStringLiteral("IBAN");
inline const QString cardNumber = QStringLiteral("Card number");
inline const QString expires = QStringLiteral("Expires");
inline const QString bank = QStringLiteral("Bank");
inline const QString sortCode = QStringLiteral("Sort code or routing");
inline const QString accountNumber = QStringLiteral("Account number");
inline const QString password = QStringLiteral("Password");
inline const QString website = QStringLiteral("Website");

// The text of the first input of each label; a label without an input is absent.
using Inputs = QMap<QString, QString>;

struct Outcome {
    QMap<QString, QString> set; // inputs whose text changes: regrouped values and fill-ins
    QStringList lines; // confirmations, one per line
    std::optional<QString> problem; // one warning, shown in place of every confirmation

    // What the check line says (empty hides it) and whether it says it as a warning.
    QString text() const;
    bool warning() const { return problem.has_value(); }
    bool operator==(const Outcome&) const = default;
};

// One run of the checks for a record's kind: `final` once editing of a field has ended.
Outcome run(VaultRecord::Kind kind, const Inputs& inputs, bool final, const QDateTime& now);

// The form as the person left it, one value per field of the edited record, in its order.
struct Form {
    QString name;
    QStringList values;
    QString notes;
    QString project;
    bool statements = false; // only read for logins and ID documents
    QString statementsBank;
};

struct Reading {
    std::optional<VaultRecord> record; // what to store
    QString refusal; // else the one sentence that says why not
};

// The record that saving stores from `record` (as the editor holds it) and the form. The name,
// the plain values, the project and the statements' bank are trimmed; a secret value is kept
// exactly as typed, since a space or a line break can be part of a password or a key.
Reading readBack(VaultRecord record, const Form& form);

// White space other than line breaks off both ends.
QString trimKeepingBreaks(const QString& text);

// Whether a kind gets the statements row.
bool hasStatements(VaultRecord::Kind kind);

} // namespace EditorChecks
