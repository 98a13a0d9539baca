/*
 * Chooses a card's face colour and words its title. A colour set in the record's look wins;
 * otherwise the bank, programme and title are searched for a known bank name, and the card kind's
 * standard colour is the last resort. The name search runs on patterns built once from the bank
 * table, so a bank added there is found without further changes. The title part reads the same
 * record fields but depends on the colours in no way.
 */
#include "core/cards/VaultCardColours.h"

#include "core/cards/VaultCardKinds.h"
#include "core/cards/VaultCards.h"
#include "core/records/SpaceTrim.h"
#include "text/VaultL.h"

#include <QRegularExpression>

namespace VaultCardColours {

namespace {

// The name is kept as it is shown and returned; the lower-case copy and the pattern are matched
// against lower-cased text, which is how case is ignored.
struct BankPattern {
    QString name;
    QString lowerName;
    QRegularExpression pattern;
};

const QList<BankPattern>& patterns()
{
    static const QList<BankPattern> table = [] {
        QList<BankPattern> out;
        // Escaping keeps any punctuation in a name literal. With Unicode properties on, \b counts
        // accented and Arabic letters as part of a word, so a bank name joined to one is not taken
        // for a whole word.
        for (const auto& [name, colour] : banks())
            out.append({name, name.toLower(),
                QRegularExpression(
                    QLatin1String("\\b") + QRegularExpression::escape(name.toLower()) + QLatin1String("\\b"),
                    QRegularExpression::UseUnicodePropertiesOption)});
        return out;
    }();
    return table;
}

} // namespace

const QList<std::pair<QString, quint32>>& banks()
{
    static const QList<std::pair<QString, quint32>> table {
        {"HSBC", 0xDB0011},
        {"Lloyds Bank", 0x006A4D},
        {"Barclays", 0x00395D},
        {"NatWest", 0x42145F},
        {"Monzo", 0xFF4F40},
        {"Santander", 0xEC0000},
        {"Revolut", 0x191C1F},
        {"Halifax", 0x005EB8},
        {"Wise", 0x163300},
        {"Nationwide", 0x1D2A5B},
        {"Starling Bank", 0x6935D3},
        {"TSB", 0x00539F},
        {"American Express", 0x2E77BC},
        {"Emirates NBD", 0x072B61},
        {"Chase", 0x117ACA},
        {"ADCB", 0xC8102E},
        {"N26", 0x36A18B},
        {"FAB", 0x0E2F5A},
        {"bunq", 0x3394D7},
        {"Mashreq", 0xF26722},
        {"Deutsche Bank", 0x0018A8},
        {"Al Rajhi Bank", 0x1B3F93},
        {"Bank of America", 0x012169},
        {"SNB", 0x00843D},
        {"Wells Fargo", 0xD71E28},
        {"Riyad Bank", 0x0B5DA7},
    };
    return table;
}

const QList<quint32>& choices()
{
    static const QList<quint32> swatches {
        0x1F7A4D, 0x2C4FB8, 0x5A2CA0, 0xA3263A, 0xB3611A, 0x0E7C86, 0x2A2D36, 0x7A5C2E};
    return swatches;
}

quint32 standard(std::optional<VaultCardKind> kind)
{
    if (!kind)
        return 0x2A2D36;
    // There is no default case, so a compiler that checks enum switches can point out a card kind
    // added without a colour. The return after the switch serves values outside the enum.
    switch (*kind) {
    case VaultCardKind::drivingLicence:
    case VaultCardKind::idCard:
    case VaultCardKind::residence:
        return 0x8E9BB0;
    case VaultCardKind::passport:
        return 0x7A1F2B;
    case VaultCardKind::health:
        return 0x0E7C86;
    case VaultCardKind::travel:
    case VaultCardKind::flyer:
        return 0x2C64D6;
    case VaultCardKind::loyalty:
    case VaultCardKind::gift:
        return 0xC9831C;
    case VaultCardKind::pass:
        return 0x3D4256;
    case VaultCardKind::bank:
    case VaultCardKind::membership:
    case VaultCardKind::other:
        return 0x2A2D36;
    }
    return 0x2A2D36;
}

bool isLight(quint32 colour)
{
    // The weights add up to 1, so the brightness runs from 0 to 255. The identity grey 0x8E9BB0
    // comes to about 153.5 and counts as light; the loyalty orange 0xC9831C comes to about 140.2
    // and does not.
    const double r = double((colour >> 16) & 0xff);
    const double g = double((colour >> 8) & 0xff);
    const double b = double(colour & 0xff);
    return 0.299 * r + 0.587 * g + 0.114 * b > 150.0;
}

std::optional<QString> bankName(const QString& text)
{
    // The full table name has to occur: "Lloyds" alone does not find "Lloyds Bank", and "purchase"
    // passes the plain search for "chase" but fails at the word boundary. Of two names with equal
    // length the earlier in the table stays, so "Chase, Monzo" gives Monzo.
    const QString lower = text.toLower();
    std::optional<QString> best;
    // The plain search rules most names out before the word-boundary search runs.
    for (const BankPattern& bank : patterns())
        if ((!best || bank.name.size() > best->size()) && lower.contains(bank.lowerName)
            && bank.pattern.match(lower).hasMatch())
            best = bank.name;
    return best;
}

std::optional<quint32> bank(const QString& text)
{
    const std::optional<QString> name = bankName(text);
    if (!name)
        return std::nullopt;
    // bankName returns names spelled exactly as in this table, so a plain comparison is enough to
    // get from the name to its colour.
    for (const auto& [known, colour] : banks())
        if (known == *name)
            return colour;
    return std::nullopt;
}

quint32 colour(const VaultRecord& record)
{
    // The test is whether a colour is present, not whether it is non-zero, so a chosen black
    // (0x000000) is kept.
    if (record.look && record.look->colour)
        return *record.look->colour;
    // The order is the priority. A text that names no known bank does not end the search: with an
    // unknown bank and the title "Monzo joint", the card still gets Monzo's colour.
    for (const std::optional<QString>& text : {record.value(QStringLiteral("Bank")),
             record.value(QStringLiteral("Programme")), std::optional<QString>(record.title)}) {
        if (!text || text->isEmpty())
            continue;
        if (const std::optional<quint32> found = bank(*text))
            return *found;
    }
    return standard(VaultCardKinds::of(record));
}

} // namespace VaultCardColours

namespace VaultCardTitle {

namespace {

QString networkName(const QString& number)
{
    const std::optional<VaultCards::Network> network = VaultCards::network(number);
    return network ? network->name : QStringLiteral("Bank card");
}

std::optional<QString> counted(const VaultRecord& record, const QString& label)
{
    const std::optional<QString> value = record.value(label);
    if (!value)
        return std::nullopt;
    // A field holding nothing but spaces and tabs counts as missing, so titles never end in a dot
    // with nothing after it. The result is copied into a string of its own because the local value
    // ends with this call.
    const QStringView trimmed = trimSpacesAndTabs(*value);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toString();
}

std::optional<QString> titleWord(VaultCardKind kind)
{
    switch (kind) {
    case VaultCardKind::health:
        return QStringLiteral("health card");
    case VaultCardKind::travel:
        return QStringLiteral("travel card");
    case VaultCardKind::flyer:
        return QStringLiteral("frequent flyer");
    case VaultCardKind::loyalty:
        return QStringLiteral("loyalty card");
    case VaultCardKind::gift:
        return QStringLiteral("gift card");
    case VaultCardKind::pass:
        return QStringLiteral("pass");
    // Membership and other cards get no word, so their title is the programme alone. The remaining
    // kinds are handled by make before it asks for a word.
    default:
        return std::nullopt;
    }
}

} // namespace

QString make(const VaultRecord& record)
{
    // A record that is no card is titled as "other", by its programme or else by that kind's name.
    const VaultCardKind kind = VaultCardKinds::of(record).value_or(VaultCardKind::other);
    const QString dot = QStringLiteral(" \u00B7 ");
    switch (kind) {
    case VaultCardKind::drivingLicence:
    case VaultCardKind::idCard:
    case VaultCardKind::passport:
    case VaultCardKind::residence: {
        const std::optional<QString> holder = counted(record, QStringLiteral("Full name"));
        return holder ? name(kind) + dot + *holder : name(kind);
    }
    case VaultCardKind::bank: {
        const std::optional<QString> number = counted(record, QStringLiteral("Card number"));
        QString title = counted(record, QStringLiteral("Bank")).value_or(networkName(number.value_or(QString())));
        // The last four characters that are numbers, as they were typed (Arabic-Indic stays so).
        QString last;
        // Walks back from the end and skips blanks and hyphens, so "4242 42-42" gives 4242.
        // Without a number it starts at -1 and does not run.
        for (qsizetype i = number ? number->size() - 1 : -1; i >= 0 && last.size() < 4; --i)
            if (number->at(i).isDigit())
                last.prepend(number->at(i));
        // With fewer than four digits the ending is left out, and the title is just the bank, the
        // network or "Bank card".
        if (last.size() == 4)
            title += QStringLiteral(" \u00B7") + last;
        return title;
    }
    default: {
        const std::optional<QString> programme = counted(record, QStringLiteral("Programme"));
        if (!programme)
            return name(kind);
        const std::optional<QString> word = titleWord(kind);
        return word ? *programme + QLatin1Char(' ') + *word : *programme;
    }
    }
}

} // namespace VaultCardTitle
