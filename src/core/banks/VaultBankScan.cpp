/*
 * Reads bank accounts out of recognised or pasted lines and tells which of them the vault lacks.
 * read goes through the lines once, adding what each holds to Reading's current account; a line
 * that belongs to another account calls finish, which stores the current one when it is whole and
 * not yet listed, and starts the next with the same bank and holder. The order of the steps within
 * a line matters, because later ones test what earlier ones set. newAccounts compares Account::key
 * with keys built from the fields that Account::record writes.
 */
#include "core/banks/VaultBankScan.h"

#include "core/banks/ScanLines.h"
#include "core/banks/VaultBanks.h"
#include "core/cards/VaultCardColours.h"
#include "core/records/SpaceTrim.h"
#include "core/records/VaultEntry.h"

#include <QRegularExpression>
#include <QSet>

namespace VaultBankScan {

namespace {

// Digits of any script count as numbers, as they do in recognised text; \b and \d follow Unicode.
QRegularExpression pattern(const QString& text)
{
    // PCRE accepts the limit only at the start of a pattern. A match that goes over it is given up
    // and counts as no match, so a hostile line can't hold read up for long.
    return QRegularExpression(
        QStringLiteral("(*LIMIT_MATCH=100000)") + text, QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& ibanPattern()
{
    // Expects capitals, which iban supplies. Groups may be separated by one space or none; the
    // pattern knows no country's length, so ibanIsValid has the last word.
    static const QRegularExpression p
        = pattern(QStringLiteral("\\b[A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,4})?\\b"));
    return p;
}

const QRegularExpression& sortCodePattern()
{
    static const QRegularExpression p = pattern(QStringLiteral("(?<!\\d)\\d{2}[- ]\\d{2}[- ]\\d{2}(?!\\d)"));
    return p;
}

const QRegularExpression& accountNumberPattern()
{
    static const QRegularExpression p = pattern(QStringLiteral("(?<![\\d-])\\d{8}(?![\\d-])"));
    return p;
}

const QRegularExpression& bicPattern()
{
    // Capital words such as "TRANSFER" fit this form too, so read tries it just on lines that
    // mention bic or swift.
    static const QRegularExpression p = pattern(QStringLiteral("\\b[A-Z]{4}[A-Z]{2}[A-Z0-9]{2}([A-Z0-9]{3})?\\b"));
    return p;
}

const QRegularExpression& holderLabel()
{
    static const QRegularExpression p = pattern(QStringLiteral("(?i)^(account name|account holder)\\s*"));
    return p;
}

struct Kind {
    QString name; // as shown: first letter upper-cased
    QRegularExpression words;
};

// Whole words only: "Visa card payments" holds the letters of "isa" but names no account.
const QList<Kind>& kinds()
{
    static const QList<Kind> table = [] {
        QList<Kind> out;
        // The order matters, as the first kind that fits wins: "business current account" holds
        // two of these and gives "Business current".
        for (const char* kind :
            {"business current", "current account", "savings", "isa", "joint account", "credit card account"}) {
            const QString text = QLatin1String(kind);
            out.append({text.left(1).toUpper() + text.mid(1),
                pattern(QStringLiteral("\\b") + QRegularExpression::escape(text) + QStringLiteral("\\b"))});
        }
        return out;
    }();
    return table;
}

std::optional<QString> kindIn(const QString& lower)
{
    for (const Kind& kind : kinds())
        if (kind.words.match(lower).hasMatch())
            return kind.name;
    return std::nullopt;
}

// The number characters of a text; digits of any script are written 0 to 9, so that an account
// read in Arabic-Indic digits is the same account as one typed in Western digits.
QString numbers(QStringView text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isNumber(c))
            continue;
        const int digit = QChar::digitValue(c);
        if (digit >= 0)
            out += QChar(u'0' + digit);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// What makes an account whole: an IBAN alone, or a sort code with a number. finish drops anything
// less.
bool counts(const Account& account)
{
    return account.iban || (account.sortCode && account.number);
}

struct Reading {
    Account current;
    QList<Account> done;
    QSet<QString> keys;

    // An account already listed isn't added again, so its first reading stays. keepSortCode is for
    // a second number under one sort code.
    void finish(bool keepSortCode)
    {
        if (counts(current)) {
            if (!current.bank)
                if (const std::optional<VaultBanks::Bank> found = VaultBanks::bank(current.iban, current.bic))
                    current.bank = found->name;
            const QString key = current.key();
            if (!keys.contains(key)) {
                keys.insert(key);
                done.append(current);
            }
        }
        Account next;
        next.bank = current.bank;
        next.holder = current.holder;
        if (keepSortCode)
            next.sortCode = current.sortCode;
        current = next;
    }
};

// The holder on a labelled line; none when the label stands alone and the name follows.
std::optional<QString> labelledHolder(const QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon >= 0) {
        const QStringView after = trimSpacesAndTabs(QStringView(line).sliced(colon + 1));
        return after.isEmpty() ? std::nullopt : std::optional<QString>(after.toString());
    }
    const QString rest = trimSpacesAndTabs(QString(line).remove(holderLabel())).toString();
    return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
}

} // namespace

QString Account::key() const
{
    if (iban)
        return VaultBanks::compact(*iban);
    // Without an IBAN, "20-00-00" and "12345678" give "200000:12345678". newAccounts builds the
    // same form from stored records, so change both together.
    QStringList parts;
    for (const std::optional<QString>& part : {sortCode, number})
        if (part)
            parts << numbers(*part);
    return parts.join(u':');
}

VaultRecord Account::record() const
{
    QStringList title;
    for (const std::optional<QString>& part : {bank, name})
        if (part)
            title << *part;
    using Field = VaultRecord::Field;
    // Fields with nothing read are written empty. Their names must stay those that newAccounts and
    // VaultBanks::describe look up.
    return VaultRecord(VaultRecord::Kind::bank,
        title.isEmpty() ? QStringLiteral("Bank account") : title.join(QStringLiteral(" \u00B7 ")),
        QList<Field> {
            Field(QStringLiteral("Bank"), bank.value_or(QString())),
            Field(QStringLiteral("Account name"), holder.value_or(QString())),
            Field(QStringLiteral("Account number"), number.value_or(QString()), true),
            Field(QStringLiteral("Sort code or routing"), sortCode.value_or(bic.value_or(QString()))),
            Field(QStringLiteral("IBAN"), iban ? VaultBanks::formatIBAN(*iban) : QString(), true),
            Field(QStringLiteral("Online banking PIN"), QString(), true),
        },
        QString());
}

std::optional<QString> iban(const QString& text)
{
    // The cut bounds the work for callers that don't come through read. Upper-casing lets an IBAN
    // typed in small letters match.
    const QString upper = text.left(ScanLines::maxLineLength).toUpper();
    const QRegularExpressionMatch match = ibanPattern().match(upper);
    if (!match.hasMatch())
        return std::nullopt;
    const QString compact = VaultBanks::compact(match.captured(0));
    return VaultBanks::ibanIsValid(compact) ? std::optional<QString>(compact) : std::nullopt;
}

QList<Account> read(const QStringList& lines)
{
    Reading reading;
    // finish assigns to this same object, so the reference stays valid from one account to the
    // next.
    Account& current = reading.current;
    // Both flags say that a label stood alone and its value may be on the next line. Blank lines
    // are skipped before the flags change, so they don't break the link.
    bool numberFollows = false;
    bool holderFollows = false;
    for (const QString& raw : ScanLines::bounded(lines)) {
        const QString line = trimSpacesAndTabs(raw).toString();
        if (line.isEmpty())
            continue;
        const QString lower = line.toLower();
        const bool wantsHolder = holderFollows;
        holderFollows = false;

        if (const std::optional<QString> found = iban(line)) {
            if (current.iban)
                reading.finish(false);
            current.iban = found;
            if (const std::optional<VaultBanks::UKAccount> uk = VaultBanks::ukAccount(*found)) {
                if (!current.sortCode)
                    current.sortCode = uk->sortCode;
                if (!current.number)
                    current.number = uk->account;
            }
            if (!current.bic)
                current.bic = VaultBanks::bic(*found);
        }

        if (const QRegularExpressionMatch match = sortCodePattern().match(line); match.hasMatch()) {
            // Rewritten with dashes and Western digits, "20 00 00" and "20-00-00" compare as equal
            // below.
            const QString six = numbers(match.capturedView(0));
            const QString sortCode = six.left(2) + u'-' + six.mid(2, 2) + u'-' + six.mid(4, 2);
            // A number read before its sort code belongs to it, and a sort code read again (as
            // beside an IBAN that holds it) is the same account; only another whole account is
            // finished.
            if (current.number && counts(current) && current.sortCode != sortCode)
                reading.finish(false);
            current.sortCode = sortCode;
        }

        // Eight digits alone may be some other reference, so the line must mention an account or
        // follow a bare "Account number" label.
        if (lower.contains(QLatin1String("account")) || numberFollows)
            if (const QRegularExpressionMatch match = accountNumberPattern().match(line); match.hasMatch()) {
                const QString number = numbers(match.capturedView(0));
                // A different number under the same sort code is another account, so the sort code
                // is carried over.
                if (current.number && *current.number != number)
                    reading.finish(true);
                current.number = number;
            }

        // A BIC in the text replaces the one guessed from the IBAN above.
        if (lower.contains(QLatin1String("bic")) || lower.contains(QLatin1String("swift")))
            if (const QRegularExpressionMatch match = bicPattern().match(line); match.hasMatch())
                current.bic = match.captured(0);

        const std::optional<QString> bankHere = VaultCardColours::bankName(line);
        if (!current.bank && bankHere)
            current.bank = bankHere;

        const std::optional<QString> kind = kindIn(lower);
        if (kind) {
            // A kind line starts the next account only once the one before it is whole.
            if (counts(current))
                reading.finish(false);
            if (!current.name)
                current.name = kind;
        }

        if (lower.startsWith(QLatin1String("account name")) || lower.startsWith(QLatin1String("name:"))
            || lower.startsWith(QLatin1String("account holder"))) {
            if (const std::optional<QString> holder = labelledHolder(line))
                current.holder = holder;
            else
                holderFollows = true;
        } else if (wantsHolder && !kind && !bankHere && !line.contains(u':')
            && std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); })
            && std::none_of(line.begin(), line.end(), [](QChar c) { return c.isNumber(); })) {
            // Reached when the line before was a bare holder label and this one looks like a name:
            // it has a letter, and no number, colon, bank or kind of account.
            current.holder = line;
        }

        numberFollows = lower.contains(QLatin1String("account number")) && numbers(line).size() < 8;
    }
    // No later line closes the last account, so it is closed here.
    reading.finish(false);
    return reading.done;
}

// Entries in the Trash don't count, so an account stored just there is new again. Each other bank
// record adds two keys, its IBAN and its numbers, as the text may have shown either.
QList<Account> newAccounts(const QList<Account>& accounts, const QList<VaultEntry>& entries)
{
    QSet<QString> known;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.record.kind != VaultRecord::Kind::bank)
            continue;
        const VaultRecord& record = entry.record;
        known.insert(VaultBanks::compact(record.value(QStringLiteral("IBAN")).value_or(QString())));
        // Stored numbers may hold blanks or dashes ("80 61 64 94"); only their digits identify.
        known.insert(numbers(record.value(QStringLiteral("Sort code or routing")).value_or(QString())) + u':'
            + numbers(record.value(QStringLiteral("Account number")).value_or(QString())));
    }
    // A record without an IBAN or without numbers leaves a blank key, which must not match an
    // account.
    known.remove(QString());
    known.remove(QStringLiteral(":"));
    QList<Account> out;
    for (const Account& account : accounts)
        if (!known.contains(account.key()))
            out.append(account);
    return out;
}

} // namespace VaultBankScan
