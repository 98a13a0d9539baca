#pragma once
// Payment-card numbers and expiry dates: the network a number belongs to, its allowed lengths,
// display grouping and security-code length, the Luhn check, the problem worded for the person,
// and an expiry text read as the last second of its month in UTC. Every function takes raw text
// as typed or recognised (blanks, dashes, Arabic-Indic digits) and cleans it itself; none keeps
// state or reads the clock, so the editors may call them on every keystroke.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace VaultCards {

struct Network {
    QString name; // one form in both languages ("mada" stays lower case)
    QList<int> lengths;
    QList<int> groups;
    int codeLength = 3;

    bool operator==(const Network&) const = default;
};

const Network& visa();
const Network& mastercard();
const Network& amex();
const Network& mada();
const Network& discover();
const Network& jcb();
const Network& diners();
const Network& unionPay();
const Network& maestro();

// Six-digit starts of mada cards; they win over whatever network the first digits suggest.
const QSet<QString>& madaPrefixes();

struct Problem {
    enum class Case { wrongLength, tooShort, checkDigit };
    Case kind = Case::tooShort;
    QString name; // wrongLength only: the network's name
    QList<int> lengths; // wrongLength only: the lengths it allows

    static Problem wrongLength(QString name, QList<int> lengths) { return {Case::wrongLength, name, lengths}; }
    static Problem tooShort() { return {Case::tooShort, {}, {}}; }
    static Problem checkDigit() { return {Case::checkDigit, {}, {}}; }
    bool operator==(const Problem&) const = default;
};

enum class ExpiryState { fine, soon, expired, unreadable };

// The digits 0 to 9 of the text, Arabic-Indic digits turned Western, everything else dropped.
QString digits(const QString& text);
std::optional<Network> network(const QString& text);
// True for 12 to 19 digits whose Luhn sum is a multiple of ten.
bool luhn(const QString& text);
// The digits in the network's display groups, one blank between them.
QString format(const QString& text);
std::optional<Problem> problem(const QString& text);
QString say(const Problem& problem);
// The last second of the expiry month in UTC ("02/28" → 2028-02-29 23:59:59 UTC), or none.
std::optional<QDateTime> expiry(const QString& text);
// `now` is always given, so that no rule reads the clock by itself.
ExpiryState expiryState(const QString& text, const QDateTime& now);

} // namespace VaultCards
