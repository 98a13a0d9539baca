/*
 * Builds, compares and stores a card's look and the entries in a payment card's log of uses. Both
 * types write themselves to JSON and read themselves back under the same member names, so a name
 * changed on one side must change on the other. A use made in the application gets a fresh id and
 * time, while one read from JSON keeps those it was stored with.
 */
#include "core/cards/VaultCardLook.h"

#include "core/cards/VaultCardUses.h"
#include "core/records/VaultJson.h"
#include "core/records/VaultText.h"
#include "text/VaultTime.h"

#include <limits>

VaultCardLook::VaultCardLook(VaultCardKind kind, std::optional<bool> upright, std::optional<quint32> colour)
    : kind(kind)
    , upright(upright)
    , colour(colour)
{ }

VaultJson::Json VaultCardLook::json() const
{
    VaultJson::Json out = VaultJson::Json::object();
    // The kind is stored by its raw text, not its number, so the enum may be reordered but the raw
    // texts must stay.
    out["kind"] = VaultJson::utf8(rawValue(kind));
    VaultJson::put(out, "upright", upright);
    if (colour)
        out["colour"] = *colour;
    return out;
}

VaultCardLook VaultCardLook::read(const VaultJson::Object& object)
{
    VaultCardLook look(object.raw<VaultCardKind>("kind"), object.optFlag("upright"));
    // The bounds asked for are those of quint32, so the cast below cannot cut a value.
    if (auto c = object.optInteger("colour", 0, std::numeric_limits<quint32>::max()))
        look.colour = quint32(*c);
    return look;
}

VaultCardUse::VaultCardUse(QString site, std::optional<QUuid> id, std::optional<double> at)
    : id(id.value_or(QUuid::createUuid()))
    , at(at.value_or(VaultTime::now()))
    , site(std::move(site))
{ }

std::optional<double> VaultCardUse::value() const
{
    // One reading of amounts for the whole log: the exact decimal the totals add up.
    const std::optional<VaultCardUses::Decimal> exact = VaultCardUses::value(*this);
    // "12.50" is 12500000 micros, which gives 12.5 here.
    return exact ? std::optional<double>(double(exact->micros) / 1e6) : std::nullopt;
}

bool VaultCardUse::operator==(const VaultCardUse& other) const
{
    // Texts are compared through VaultText::same instead of QString's own ==, so this cannot be
    // defaulted as in VaultCardLook. A new member has to be added by hand here, in json and in
    // read.
    return id == other.id && at == other.at && VaultText::same(site, other.site)
        && VaultText::same(amount, other.amount) && VaultText::same(currency, other.currency)
        && VaultText::same(note, other.note) && VaultText::same(forWhom, other.forWhom) && refused == other.refused
        && byHand == other.byHand;
}

VaultJson::Json VaultCardUse::json() const
{
    VaultJson::Json out = VaultJson::Json::object();
    // Without braces this is the 36-character form that uuid() below accepts; it takes hex digits
    // of either case.
    VaultJson::put(out, "id", id.toString(QUuid::WithoutBraces).toUpper());
    VaultJson::putTime(out, "at", at);
    VaultJson::put(out, "site", site);
    VaultJson::put(out, "amount", amount);
    VaultJson::put(out, "currency", currency);
    VaultJson::put(out, "note", note);
    VaultJson::put(out, "forWhom", forWhom);
    VaultJson::put(out, "refused", refused);
    VaultJson::put(out, "byHand", byHand);
    return out;
}

namespace {

// The 36-character form, hyphens at 8, 13, 18 and 23, hex digits of either case elsewhere.
// QUuid alone would also take braces.
std::optional<QUuid> uuid(const QString& t)
{
    if (t.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(t);
}

} // namespace

VaultCardUse VaultCardUse::read(const VaultJson::Object& object)
{
    const QString idText = object.text("id");
    const std::optional<QUuid> id = uuid(idText);
    // fail must not return, since *id is read below without another check.
    if (!id)
        object.fail("id", QStringLiteral("not a UUID"));
    // Passing the stored id and time keeps the constructor from putting new ones in their place.
    VaultCardUse use(object.text("site"), *id, object.time("at"));
    use.amount = object.optText("amount");
    use.currency = object.optText("currency");
    use.note = object.optText("note");
    use.forWhom = object.optText("forWhom");
    use.refused = object.optFlag("refused");
    use.byHand = object.optFlag("byHand");
    return use;
}
