/*
 * Holds one table row per wallet card kind and answers questions about a kind from it: names,
 * symbol, record kind and starter fields. A new record gets its fields from the row and a look
 * that stores the kind. In the other direction, of() tells the kind from the look, or from the
 * record kind and a type field when there is no look. The labels and English names are therefore
 * matched as data as well as shown.
 */
#include "core/cards/VaultCardKinds.h"

#include "text/VaultL.h"

namespace {

using Kind = VaultRecord::Kind;

// The strings are UTF-8, which the functions below decode with fromUtf8; read as Latin-1, the
// Arabic names would be garbled. The field list does not own its strings, and they last because
// the table itself is static.
struct Row {
    VaultCardKind kind;
    const char* en;
    const char* ar;
    const char* symbol;
    Kind recordKind;
    // Labels; a leading "*" marks a secret field, "=" after a label gives its starting value.
    std::initializer_list<const char*> fields;
};

// The English names do double duty: of() compares them with a record's "Card type". Changing one
// here changes which existing records without a look are recognised.
const Row kRows[] = {
    {VaultCardKind::bank, "Bank card", "بطاقة مصرفية", "creditcard", Kind::card,
        {"Bank", "Name on card", "*Card number", "Expires", "*Security code", "*PIN"}},
    {VaultCardKind::drivingLicence, "Driving licence", "رخصة قيادة", "car", Kind::identity,
        {"Type=Driving licence", "Full name", "*Number", "Date of birth", "Issued by", "Expires", "Categories"}},
    {VaultCardKind::idCard, "ID card", "بطاقة هوية", "person.text.rectangle", Kind::identity,
        {"Type=ID card", "Full name", "*Number", "Date of birth", "Issued by", "Expires"}},
    {VaultCardKind::passport, "Passport", "جواز سفر", "book.closed", Kind::identity,
        {"Type=Passport", "Full name", "*Number", "Nationality", "Date of birth", "Issued by", "Expires"}},
    {VaultCardKind::residence, "Residence permit", "تصريح إقامة", "house.and.flag", Kind::identity,
        {"Type=Residence permit", "Full name", "*Number", "Date of birth", "Issued by", "Expires"}},
    {VaultCardKind::health, "Health insurance", "تأمين صحي", "heart.text.square", Kind::membership,
        {"Card type=Health insurance", "Programme", "Member", "Number", "Group or policy", "Phone", "Expires"}},
    {VaultCardKind::travel, "Travel and transit", "سفر وتنقّل", "tram", Kind::membership,
        {"Card type=Travel and transit", "Programme", "Number", "Expires"}},
    {VaultCardKind::flyer, "Frequent flyer", "مسافر دائم", "airplane", Kind::membership,
        {"Card type=Frequent flyer", "Programme", "Member", "Number", "Tier"}},
    {VaultCardKind::loyalty, "Loyalty", "بطاقة ولاء", "star", Kind::membership,
        {"Card type=Loyalty", "Programme", "Member", "Number", "Tier", "Website"}},
    {VaultCardKind::membership, "Membership", "عضوية", "person.crop.square", Kind::membership,
        {"Card type=Membership", "Programme", "Member", "Number", "Tier", "Website"}},
    {VaultCardKind::gift, "Gift card", "بطاقة هدية", "gift", Kind::membership,
        {"Card type=Gift card", "Programme", "Number", "*PIN", "Balance", "Expires"}},
    {VaultCardKind::pass, "Work or access pass", "تصريح عمل أو دخول", "lanyardcard", Kind::membership,
        {"Card type=Work or access pass", "Programme", "Member", "Number", "*Access PIN"}},
    {VaultCardKind::other, "Any other card", "أي بطاقة أخرى", "rectangle.on.rectangle", Kind::membership,
        {"Card type=Card", "Programme", "Member", "Number", "Expires"}},
};

const Row& row(VaultCardKind kind)
{
    for (const Row& r : kRows)
        if (r.kind == kind)
            return r;
    // A kind without a row gets the last one, so the row for "other" has to stay at the end.
    return kRows[std::size(kRows) - 1];
}

} // namespace

// Does not depend on the interface language, so of() can compare it with stored text, which name()
// would not allow.
QString englishName(VaultCardKind kind)
{
    return QString::fromUtf8(row(kind).en);
}

QString name(VaultCardKind kind)
{
    return VaultL::t(QString::fromUtf8(row(kind).en), QString::fromUtf8(row(kind).ar));
}

QString symbol(VaultCardKind kind)
{
    return QString::fromUtf8(row(kind).symbol);
}

VaultRecord::Kind recordKind(VaultCardKind kind)
{
    return row(kind).recordKind;
}

QList<VaultRecord::Field> starterFields(VaultCardKind kind)
{
    QList<VaultRecord::Field> fields;
    for (const char* entry : row(kind).fields) {
        QString text = QString::fromUtf8(entry);
        // The star is taken off before the split, so it never becomes part of a label. "*PIN"
        // gives a secret, empty field "PIN", and "Type=Passport" gives an open field "Type" that
        // starts as "Passport". The first equals sign splits, and later ones would stay in the
        // value.
        const bool secret = text.startsWith(u'*');
        if (secret)
            text.remove(0, 1);
        const qsizetype equals = text.indexOf(u'=');
        fields.append(equals < 0 ? VaultRecord::Field(text, QString(), secret)
                                 : VaultRecord::Field(text.left(equals), text.mid(equals + 1), secret));
    }
    return fields;
}

VaultRecord newRecord(VaultCardKind kind)
{
    VaultRecord record(recordKind(kind), QString(), starterFields(kind));
    // With the kind stored in the look, of() finds it again even after the person edits or removes
    // the type field.
    record.look = VaultCardLook(kind);
    return record;
}

namespace VaultCardKinds {

const QSet<QString>& backFields()
{
    // These are matched by label, so they must be spelled as in the table above but without the
    // star. Renaming a field in one place alone would move it to the card's front.
    static const QSet<QString> labels {
        "Security code", "PIN", "Access PIN", "Categories", "Group or policy", "Phone", "Balance", "Website"};
    return labels;
}

std::optional<VaultCardKind> of(const VaultRecord& record)
{
    // A look settles the matter, whatever the record's fields say.
    if (record.look)
        return record.look->kind;
    switch (record.kind) {
    case Kind::card:
        return VaultCardKind::bank;
    case Kind::membership: {
        const QString type = record.value(QStringLiteral("Card type")).value_or(QString()).toLower();
        // The kinds listed are those kept as membership records, so a "Card type" of "Passport"
        // does not turn such a record into a passport. The whole text must match apart from case;
        // a missing or unknown type falls back to membership.
        for (VaultCardKind kind :
            {VaultCardKind::health, VaultCardKind::travel, VaultCardKind::flyer, VaultCardKind::loyalty,
                VaultCardKind::membership, VaultCardKind::gift, VaultCardKind::pass, VaultCardKind::other})
            if (englishName(kind).toLower() == type)
                return kind;
        return VaultCardKind::membership;
    }
    case Kind::identity: {
        const QString type = record.value(QStringLiteral("Type")).value_or(QString()).toLower();
        // Here part of a word is enough: "driv" fits both "Driving licence" and "Driver's
        // license", and "residen" fits "Resident card". The first hit wins, so "Resident driver"
        // is a driving licence.
        if (type.contains(QLatin1String("passport")))
            return VaultCardKind::passport;
        if (type.contains(QLatin1String("driv")))
            return VaultCardKind::drivingLicence;
        if (type.contains(QLatin1String("residen")))
            return VaultCardKind::residence;
        // Some other type, such as "National ID", makes it an ID card, while an empty or missing
        // type means the record is not drawn as a card.
        if (!type.isEmpty())
            return VaultCardKind::idCard;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace VaultCardKinds
