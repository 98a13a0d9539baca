// The bank side of VaultBanks: built-in bank tables, the registry loaded from Banks.json, the
// lookup by IBAN and BIC, made-up looks, the BIC guess and the check line of a bank account.
#include "core/banks/VaultBanks.h"

#include "text/VaultL.h"
#include "core/records/VaultRecord.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace VaultBanks {

namespace {

QMutex& registryLock()
{
    static QMutex lock;
    return lock;
}

// The one registry that lookups share. Hold registryLock while using the reference it returns, as
// load and registry do.
Registry& current()
{
    static Registry value;
    return value;
}

bool upperAlnum(const QString& text)
{
    for (const QChar c : text)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

bool countryCode(const QString& key)
{
    return key.size() == 2 && key.at(0) >= u'A' && key.at(0) <= u'Z' && key.at(1) >= u'A' && key.at(1) <= u'Z';
}

bool bicKey(const QString& key)
{
    // The length is tested as well because "$" also matches before a final line feed, so eight
    // good characters plus a line feed would otherwise pass.
    static const QRegularExpression form(QStringLiteral("^[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?$"));
    return (key.size() == 8 || key.size() == 11) && form.match(key).hasMatch();
}

// A bank name as the registry may give it: a short one-line text with something to show.
std::optional<QString> bankName(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString name = QString::fromStdString(value.get<std::string>());
    if (name.trimmed().isEmpty() || name.size() > 120)
        return std::nullopt;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return name;
}

// Characters (Unicode scalars) of a text.
QList<char32_t> scalars(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    QList<char32_t> out;
    out.reserve(ucs4.size());
    for (const uint c : ucs4)
        out.append(char32_t(c));
    return out;
}

QString upperOf(char32_t scalar)
{
    return QString::fromUcs4(&scalar, 1).toUpper();
}

} // namespace

const QHash<QString, Bank>& byCode()
{
    // The key is the four letters that open a BIC and also stand fifth to eighth in a British
    // IBAN, so bank uses this one table for both.
    static const QHash<QString, Bank> table {
        {"HBUK", {"HSBC UK", 0xDB0011, "HSBC"}},
        {"MIDL", {"HSBC", 0xDB0011, "HSBC"}},
        {"BARC", {"Barclays", 0x00AEEF, "B"}},
        {"BUKB", {"Barclays", 0x00AEEF, "B"}},
        {"NWBK", {"NatWest", 0x42145F, "NW"}},
        {"RBOS", {"Royal Bank of Scotland", 0x0A2F64, "RBS"}},
        {"LOYD", {"Lloyds Bank", 0x006A4D, "L"}},
        {"HLFX", {"Halifax", 0x005EB8, "H"}},
        {"BOFS", {"Bank of Scotland", 0x1B365D, "BoS"}},
        {"ABBY", {"Santander", 0xEC0000, "S"}},
        {"NAIA", {"Nationwide", 0x1D2A5B, "N"}},
        {"TSBS", {"TSB", 0x00539F, "TSB"}},
        {"MONZ", {"Monzo", 0xFF4F40, "M"}},
        {"SRLG", {"Starling Bank", 0x7433FF, "S"}},
        {"REVO", {"Revolut", 0x191C1F, "R"}},
        {"TRWI", {"Wise", 0x9FE870, "W"}},
        {"CITI", {"Citibank", 0x003B70, "citi"}},
        {"COUT", {"Coutts", 0x0A1F44, "C"}},
        {"CPBK", {"Co-operative Bank", 0x00B1E7, "co-op"}},
        {"MYMB", {"Metro Bank", 0xC8102E, "M"}},
        {"CLRB", {"ClearBank", 0x101820, "CB"}},
        {"AIBK", {"AIB", 0x7F2B7B, "AIB"}},
        {"CHAS", {"Chase", 0x117ACA, "C"}},
        {"VIRG", {"Virgin Money", 0xCC0000, "V"}},
    };
    return table;
}

const QHash<QString, QHash<QString, Bank>>& gulf()
{
    // The inner key is compared with the start of the IBAN after its check digits. Codes within a
    // country have one length (three digits for AE, two for SA), so at most one can fit and the
    // hash's order can't change the result; keep that when adding codes.
    static const QHash<QString, QHash<QString, Bank>> table {
        {"AE",
            {
                {"026", {"Emirates NBD", 0x072B61, "ENBD"}},
                {"030", {"ADCB", 0xE21F26, "ADCB"}},
                {"035", {"First Abu Dhabi Bank", 0x0E2F5A, "FAB"}},
                {"033", {"Mashreq", 0xF26722, "M"}},
            }},
        {"SA",
            {
                {"05", {"Alinma Bank", 0x6E2C8E, "A"}},
                {"10", {"Saudi National Bank", 0x00843D, "SNB"}},
                {"15", {"Bank AlBilad", 0xA5823C, "B"}},
                {"20", {"Riyad Bank", 0x0B5DA7, "RB"}},
                {"30", {"Arab National Bank", 0x00573F, "ANB"}},
                {"40", {"Saudi National Bank", 0x00843D, "SNB"}},
                {"45", {"Saudi Awwal Bank", 0x231F20, "SAB"}},
                {"55", {"Banque Saudi Fransi", 0x00A3E0, "BSF"}},
                {"60", {"Bank AlJazira", 0x1A4D8F, "BAJ"}},
                {"65", {"Saudi Investment Bank", 0x005A9C, "SAIB"}},
                {"80", {"Al Rajhi Bank", 0x1B3F93, "AR"}},
            }},
    };
    return table;
}

// All or nothing: a single bad country, code or name refuses the whole text, so load never gets a
// half-read registry.
std::optional<Registry> decode(const QByteArray& json)
{
    if (json.size() > registryLimit)
        return std::nullopt;
    // The last argument turns exceptions off; broken JSON then gives a discarded value, which
    // is_object refuses.
    const nlohmann::json root = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (!root.is_object() || !root.contains("iban") || !root.contains("bic"))
        return std::nullopt;
    const nlohmann::json& ibanPart = root["iban"];
    const nlohmann::json& bicPart = root["bic"];
    if (!ibanPart.is_object() || !bicPart.is_object())
        return std::nullopt;
    Registry out;
    for (const auto& [country, codes] : ibanPart.items()) {
        const QString cc = QString::fromStdString(country);
        if (!countryCode(cc) || !codes.is_object())
            return std::nullopt;
        QHash<QString, QString> table;
        for (const auto& [code, name] : codes.items()) {
            const QString key = QString::fromStdString(code);
            const std::optional<QString> shown = bankName(name);
            // An empty code must not get in: bank would take zero characters of an IBAN from that
            // country and find it for each one.
            if (key.isEmpty() || key.size() > 30 || !upperAlnum(key) || !shown)
                return std::nullopt;
            table.insert(key, *shown);
        }
        out.iban.insert(cc, table);
    }
    for (const auto& [code, name] : bicPart.items()) {
        const QString key = QString::fromStdString(code);
        const std::optional<QString> shown = bankName(name);
        if (!bicKey(key) || !shown)
            return std::nullopt;
        out.bic.insert(key, *shown);
    }
    return out;
}

// Replaces the registry with the one in a file. A missing path, a file that won't open and a text
// that decode refuses each leave the registry as it was, without telling the caller.
void load(const std::optional<QString>& path)
{
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One byte past the limit tells a file that is too large from one that fits exactly.
    const QByteArray bytes = file.read(registryLimit + 1);
    std::optional<Registry> decoded = decode(bytes);
    if (!decoded)
        return;
    // Reading and parsing are done by now, so the lock is held just for the exchange and lookups
    // hardly wait.
    const QMutexLocker locked(&registryLock());
    current() = std::move(*decoded);
}

Registry registry()
{
    // The caller gets its own value, made under the lock, so a load during its lookup can't change
    // what it is reading.
    const QMutexLocker locked(&registryLock());
    return current();
}

// Gives a bank known by name alone a steady look: the same name gives the same colour and letters
// each time. For "A" the hash is 5381 * 33 + 65 = 177638, so the colour is palette[8], 0x1E3A8A.
Bank made(const QString& name)
{
    static const quint32 palette[10]
        = {0x1D4ED8, 0x0F766E, 0x7C3AED, 0xB91C1C, 0x0E7490, 0x4D7C0F, 0x9D174D, 0xC2410C, 0x1E3A8A, 0x065F46};
    static const QSet<QString> skipped {"of", "the", "and", "de", "du", "der", "di", "bank", "banque", "banca"};
    // The maker's other apps hash in wrapping signed 64-bit arithmetic; unsigned arithmetic gives
    // the same bits without signed overflow, and the magnitude is taken as two's complement.
    const QList<char32_t> characters = scalars(name);
    quint64 hash = 5381;
    for (const char32_t c : characters)
        hash = hash * 33 + quint64(c);
    const quint64 magnitude = (hash >> 63) ? ~hash + 1 : hash;
    const quint32 colour = palette[magnitude % 10];

    QString letters;
    int kept = 0;
    // Takes up to three initials, leaving out skipped words and words that don't start with a
    // letter: "Arab National Bank" gives "AN".
    for (const QString& word : name.split(u' ', Qt::SkipEmptyParts)) {
        const QList<char32_t> wordScalars = scalars(word);
        if (wordScalars.isEmpty() || !QChar::isLetter(wordScalars.first()) || skipped.contains(word.toLower()))
            continue;
        letters += upperOf(wordScalars.first());
        if (++kept == 3)
            break;
    }
    // With no word kept, the first two characters stand in: "The Bank" gives "TH". An empty name
    // gives no letters.
    if (kept == 0)
        for (qsizetype i = 0; i < std::min<qsizetype>(2, characters.size()); ++i)
            letters += upperOf(characters[i]);
    return Bank {name, colour, letters};
}

// Tries the IBAN before the BIC, and for each the built-in tables before the registry, so a
// built-in bank keeps its own colour and letters. An IBAN that leads nowhere falls through to the
// BIC.
std::optional<Bank> bank(const std::optional<QString>& iban, const std::optional<QString>& bic)
{
    const Registry known = registry();
    if (iban) {
        const QString c = compact(*iban);
        // Eight characters cover the country, the check digits and the four letters a British IBAN
        // needs, and keep sliced within the text.
        if (c.size() >= 8) {
            const QString cc = c.left(2);
            // Italy and San Marino put a check letter before the national bank code.
            const QString p = c.sliced(cc == QLatin1String("IT") || cc == QLatin1String("SM") ? 5 : 4);
            if (cc == QLatin1String("GB"))
                if (const auto found = byCode().constFind(p.left(4)); found != byCode().constEnd())
                    return *found;
            if (const auto banks = gulf().constFind(cc); banks != gulf().constEnd())
                for (auto it = banks->constBegin(); it != banks->constEnd(); ++it)
                    if (p.startsWith(it.key()))
                        return *it;
            if (const auto codes = known.iban.constFind(cc); codes != known.iban.constEnd()) {
                QList<qsizetype> lengths;
                for (auto it = codes->constBegin(); it != codes->constEnd(); ++it)
                    if (!lengths.contains(it.key().size()))
                        lengths.append(it.key().size());
                // Longest code first, so a specific code wins over a shorter one that opens it:
                // with "123" and "12345" listed, an account part starting 12345 gets the bank of
                // the second.
                std::sort(lengths.begin(), lengths.end(), std::greater<>());
                for (const qsizetype length : lengths)
                    if (length <= p.size())
                        if (const auto found = codes->constFind(p.left(length)); found != codes->constEnd())
                            return made(*found);
                // After its four letters a British IBAN holds the six-digit sort code, so a
                // registry code may be that too; ten characters are needed to reach its end.
                if (cc == QLatin1String("GB") && p.size() >= 10)
                    if (const auto found = codes->constFind(p.mid(4, 6)); found != codes->constEnd())
                        return made(*found);
            }
        }
    }
    if (bic) {
        const QString b = compact(*bic);
        if (b.size() >= 8) {
            if (const auto found = byCode().constFind(b.left(4)); found != byCode().constEnd())
                return *found;
            if (const auto found = known.bic.constFind(b.left(8)); found != known.bic.constEnd())
                return made(*found);
        }
    }
    return std::nullopt;
}

// Guesses the BIC of a valid IBAN from the registry, and gives none when the choice stays open. It
// looks for codes with the bank's name and country first, then, for GB, for codes starting with
// the IBAN's own bank letters.
std::optional<QString> bic(const QString& iban)
{
    const QString c = compact(iban);
    if (!ibanIsValid(c))
        return std::nullopt;
    const std::optional<Bank> found = bank(c, std::nullopt);
    if (!found)
        return std::nullopt;
    const Registry known = registry();
    const QString cc = c.left(2);
    QSet<QString> named;
    // A BIC's fifth and sixth characters are its country. Codes are cut to eight characters so
    // that a bank's branches count as one answer; the name must match exactly.
    for (auto it = known.bic.constBegin(); it != known.bic.constEnd(); ++it)
        if (*it == found->name && it.key().size() >= 6 && it.key().mid(4, 2) == cc)
            named.insert(it.key().left(8));
    if (named.size() == 1)
        return *named.constBegin();
    if (cc != QLatin1String("GB"))
        return std::nullopt;
    // This way doesn't depend on how the registry spells the name: an IBAN with BARC looks for
    // codes starting "BARCGB".
    const QString start = c.mid(4, 4) + QLatin1String("GB");
    QSet<QString> coded;
    for (auto it = known.bic.constBegin(); it != known.bic.constEnd(); ++it)
        if (it.key().startsWith(start))
            coded.insert(it.key().left(8));
    if (coded.size() == 1)
        return *coded.constBegin();
    // For BARC, "BARCGB22" is preferred to "BARCGB2L", and either is returned just when the
    // registry holds it.
    for (const char* ending : {"22", "2L"})
        if (coded.contains(start + QLatin1String(ending)))
            return start + QLatin1String(ending);
    return std::nullopt;
}

// Gives nothing for other kinds of record or an empty IBAN, and the problem alone when the IBAN
// fails. Otherwise the line adds the bank and country where known, as in "IBAN checked ·
// Barclays".
std::optional<Check> describe(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::bank)
        return std::nullopt;
    const std::optional<QString> iban = record.value(QStringLiteral("IBAN"));
    if (!iban || iban->isEmpty())
        return std::nullopt;
    if (const std::optional<QString> problem = ibanProblem(*iban))
        return Check {false, *problem};
    QStringList parts {VaultL::t(QStringLiteral("IBAN checked"), QStringLiteral("تم التحقق من IBAN"))};
    // The field may hold a BIC: Account::record in VaultBankScan puts it there when no sort code
    // was read.
    if (const std::optional<Bank> found = bank(*iban, record.value(QStringLiteral("Sort code or routing"))))
        parts << found->name;
    if (const std::optional<QString> name = country(*iban))
        parts << *name;
    return Check {true, parts.join(QStringLiteral(" \u00B7 "))};
}

} // namespace VaultBanks
