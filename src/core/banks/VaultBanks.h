#pragma once
// IBANs and the banks behind them. The IBAN side compacts any typed, pasted or recognised IBAN,
// checks it (mod 97 and its country's length), words what is wrong, groups it for display, names
// its country and reads a United Kingdom sort code and account number out of it. The bank side
// names the bank of an IBAN or a BIC from built-in tables and from the registry that the launch
// loads from Banks.json, gives a bank only the registry knows a made-up look, guesses a BIC and
// writes the check line under a bank-account item.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

struct VaultRecord;

namespace VaultBanks {

// IBAN length by two-letter country code; a country missing here does not use IBANs.
const QHash<QString, int>& ibanLengths();
// English country names by code, used unchanged in both languages.
const QHash<QString, QString>& countries();

// Upper-case ASCII letters and digits only, Arabic-Indic digits turned Western first.
QString compact(const QString& text);
// 15 to 34 characters, two letters first, and mod 97 gives 1; the country's length is not checked.
bool ibanIsValid(const QString& text);
// Groups of four separated by single blanks.
QString formatIBAN(const QString& text);
// What is wrong with an IBAN in the interface language, or none when it is fine.
std::optional<QString> ibanProblem(const QString& text);

struct UKAccount {
    QString sortCode; // "60-16-13"
    QString account; // eight digits
    bool operator==(const UKAccount&) const = default;
};
std::optional<UKAccount> ukAccount(const QString& iban);
std::optional<QString> country(const QString& iban);

struct Bank {
    QString name;
    quint32 colour = 0; // 0xRRGGBB
    QString shortName; // one to five letters drawn on a badge
    bool operator==(const Bank&) const = default;
};

// Built-in banks by the four-letter code that starts a BIC and sits inside a GB IBAN.
const QHash<QString, Bank>& byCode();
// Built-in Gulf banks: country code → national bank code → bank.
const QHash<QString, QHash<QString, Bank>>& gulf();

struct Registry {
    QHash<QString, QHash<QString, QString>> iban; // country → bank code or GB sort code → name
    QHash<QString, QString> bic; // BIC of 8 or 11 characters → name
    bool operator==(const Registry&) const = default;
};

// The registry shipped with the application, compiled in as a resource.
inline const char* const bundledRegistry = ":/Banks.json";
// The registry file's largest accepted size; a larger file is not read.
inline constexpr qint64 registryLimit = 1024 * 1024;

// A registry from its JSON: both members present, every key in its upper-case compact form
// (country codes of two letters, bank codes of letters and digits, BICs of 8 or 11 characters),
// every name a short non-empty text; anything else is none.
std::optional<Registry> decode(const QByteArray& json);
// Replaces the registry with the file's when it can be read and decoded; otherwise nothing
// changes and nothing is said. No path does nothing.
void load(const std::optional<QString>& path);
// The registry in use (empty until a load succeeds).
Registry registry();

std::optional<Bank> bank(const std::optional<QString>& iban, const std::optional<QString>& bic);
// A look for a bank only its name is known of: a colour from a fixed palette and up to three
// initials, the same on every run and in the maker's other apps.
Bank made(const QString& name);
// The 8-character BIC of a valid IBAN's bank when the registry can tell it.
std::optional<QString> bic(const QString& iban);

struct Check {
    bool ok = false;
    QString text;
    bool operator==(const Check&) const = default;
};
// The line under a bank-account item with an IBAN: its problem, or "IBAN checked · bank · country".
std::optional<Check> describe(const VaultRecord& record);

} // namespace VaultBanks
