/*
 * Supplies the wording, starter fields, equality and JSON form of a vault record. Writing goes
 * from VaultRecord::json down through the json of each nested value, and reading comes back
 * through the matching read functions. fromJson first tries QuickRecord, which follows the
 * parser's events as a small state machine, and turns to the full decode when that gives up. The
 * two must agree on what the quick one accepts. A new member of the record has to be added to
 * operator==, json and read together.
 */
#include "core/records/VaultRecord.h"

#include "core/records/VaultJson.h"
#include "text/VaultL.h"
#include "core/records/VaultText.h"
#include "platform/Codec.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

using VaultJson::Json;
using Kind = VaultRecord::Kind;
using Field = VaultRecord::Field;

namespace {

// The texts are literals, so the table is made at compile time and a QString is built only when
// one is asked for. Only plural has a fallback for null; each other text must be given in its row.
struct KindText {
    const char16_t* name;
    const char16_t* plural; // null: the name and "s"
    const char16_t* arabic;
    const char16_t* arabicPlural;
    const char16_t* symbol;
};

// In the order of the cases.
constexpr KindText kindTexts[] = {
    {u"Password", nullptr, u"كلمة مرور", u"كلمات المرور", u"key.fill"},
    {u"Bank card", nullptr, u"بطاقة مصرفية", u"البطاقات المصرفية", u"creditcard.fill"},
    {u"Bank account", nullptr, u"حساب مصرفي", u"الحسابات المصرفية", u"building.columns.fill"},
    {u"PIN or code", u"PINs and codes", u"رقم سري أو رمز", u"الأرقام السرية والرموز", u"circle.grid.3x3.fill"},
    {u"API key", nullptr, u"مفتاح API", u"مفاتيح API", u"key.horizontal.fill"},
    {u"ID document", u"ID documents", u"وثيقة هوية", u"وثائق الهوية", u"person.text.rectangle.fill"},
    {u"Wi-Fi network", u"Wi-Fi", u"شبكة Wi-Fi", u"Wi-Fi", u"wifi"},
    {u"SSH key", nullptr, u"مفتاح SSH", u"مفاتيح SSH", u"terminal.fill"},
    {u"Crypto wallet", u"Crypto wallets", u"محفظة عملات رقمية", u"محافظ العملات الرقمية", u"bitcoinsign.circle.fill"},
    {u"Software licence", u"Software licences", u"ترخيص برنامج", u"تراخيص البرامج", u"checkmark.seal.fill"},
    {u"Recovery codes", u"Recovery codes", u"رموز الاسترداد", u"رموز الاسترداد", u"lifepreserver.fill"},
    {u"Secure note", nullptr, u"ملاحظة آمنة", u"الملاحظات الآمنة", u"note.text"},
    {u"File", u"Files", u"ملف", u"الملفات", u"doc.fill"},
    {u"Membership", u"Memberships and loyalty", u"عضوية", u"العضويات وبرامج الولاء", u"star.circle.fill"},
    {u"App data", u"App data", u"بيانات تطبيق", u"بيانات التطبيقات", u"app.badge"},
};
// Stops the build when a kind is listed in RawCases without a row here, or the reverse. It
// compares counts only: two rows in the wrong order would still pass and give each kind the
// other's texts.
static_assert(std::size(kindTexts) == RawCases<Kind>::cases.size());

// The enumerator's number is the row: Kind::card is 1 and gives "Bank card". The index is not
// checked, so kind must be one of the declared cases.
const KindText& texts(Kind kind)
{
    return kindTexts[int(kind)];
}

// No length is passed, so the text is read up to its terminating zero.
QString str(const char16_t* s)
{
    return QString::fromUtf16(s);
}

} // namespace

QString VaultRecord::name(Kind kind)
{
    return str(texts(kind).name);
}

QString VaultRecord::plural(Kind kind)
{
    const KindText& t = texts(kind);
    // Kind::card has a null plural and gives "Bank cards"; Kind::wifi has its own, "Wi-Fi",
    // because adding an s would be wrong.
    return t.plural ? str(t.plural) : str(t.name) + QLatin1Char('s');
}

QString VaultRecord::shown(Kind kind)
{
    return VaultL::isArabic() ? str(texts(kind).arabic) : name(kind);
}

QString VaultRecord::shownPlural(Kind kind)
{
    // Arabic has no rule like the English "s", so this branch takes the row's own plural without a
    // fallback.
    return VaultL::isArabic() ? str(texts(kind).arabicPlural) : plural(kind);
}

QString VaultRecord::symbol(Kind kind)
{
    return str(texts(kind).symbol);
}

// The labels stay English whatever the interface language, because value() finds a field by its
// label. Changing one here affects new records only: those already stored keep the old label, and
// code that looks for the new one will not find it.
QList<Field> VaultRecord::starterFields(Kind kind)
{
    // A field is open and empty unless told otherwise. The third argument is a value filled in
    // beforehand, as with "Passport" for an identity's "Type".
    const auto f = [](const char* label, bool secret = false, const char* value = "") {
        return Field(QString::fromUtf8(label), QString::fromUtf8(value), secret);
    };
    switch (kind) {
    case Kind::login:
        return {f("Website"), f("Username"), f("Password", true)};
    case Kind::card:
        return {f("Name on card"), f("Card number", true), f("Expires"), f("Security code", true), f("PIN", true)};
    case Kind::bank:
        return {f("Bank"), f("Account name"), f("Account number", true), f("Sort code or routing"), f("IBAN", true),
            f("Online banking PIN", true)};
    case Kind::code:
        return {f("For"), f("Code", true)};
    case Kind::secret:
        return {f("Service"), f("Name"), f("Value", true), f("Environment")};
    case Kind::identity:
        return {f("Type", false, "Passport"), f("Full name"), f("Number", true), f("Issued by"), f("Expires")};
    case Kind::wifi:
        return {f("Network name"), f("Password", true), f("Security", false, "WPA2/WPA3")};
    case Kind::ssh:
        return {f("Host"), f("Public key"), f("Private key", true), f("Passphrase", true)};
    case Kind::crypto:
        return {f("Wallet"), f("Address"), f("Recovery phrase", true), f("PIN", true)};
    case Kind::licence:
        return {f("App"), f("Licensed to"), f("Licence key", true), f("Bought from")};
    case Kind::recovery:
        return {f("For"), f("Codes", true)};
    case Kind::membership:
        return {f("Programme"), f("Member"), f("Number"), f("Tier"), f("Website")};
    // With no default label in this switch, a compiler can warn about a kind that is not handled.
    // The return after the switch serves a value outside the enum.
    case Kind::note:
    case Kind::file:
    case Kind::appData:
        return {};
    }
    return {};
}

QString VaultRecord::name(VaultRecord::Place place)
{
    return place == VaultRecord::Place::home ? QStringLiteral("Home") : QStringLiteral("Office");
}

QString VaultRecord::symbol(VaultRecord::Place place)
{
    return place == VaultRecord::Place::home ? QStringLiteral("house.fill") : QStringLiteral("building.2.fill");
}

QList<Kind> VaultRecord::visibleKinds()
{
    QList<Kind> kinds = allCases<Kind>();
    // Starts from the full list, so a new kind is offered to people unless it is taken out here as
    // well.
    kinds.removeAll(Kind::appData);
    return kinds;
}

// Nested values ---------------------------------------------------------------------------------

Field::Field(QString label, QString value, bool secret)
    : label(std::move(label))
    , value(std::move(value))
    , secret(secret)
{ }

bool Field::operator==(const Field& other) const
{
    // The flag is compared first, as it costs least. Texts match by canonical equivalence, so an
    // "é" stored as one code point equals an "e" followed by a combining accent.
    return secret == other.secret && VaultText::same(label, other.label) && VaultText::same(value, other.value);
}

Json Field::json() const
{
    // Json is the ordered kind of the library, so keys appear in the text in the order they are
    // added here. Moving a line changes the bytes written, though not their meaning.
    Json out = Json::object();
    VaultJson::put(out, "label", label);
    VaultJson::put(out, "value", value);
    out["secret"] = secret;
    return out;
}

Field Field::read(const VaultJson::Object& o)
{
    return {o.text("label"), o.text("value"), o.flag("secret")};
}

bool VaultRecord::FileInfo::operator==(const FileInfo& other) const
{
    return size == other.size && VaultText::same(name, other.name);
}

Json VaultRecord::FileInfo::json() const
{
    Json out = Json::object();
    VaultJson::put(out, "name", name);
    // qint64 and std::int64_t can be different C++ types of the same width. The cast names the
    // standard one and loses nothing.
    out["size"] = std::int64_t(size);
    return out;
}

VaultRecord::FileInfo VaultRecord::FileInfo::read(const VaultJson::Object& o)
{
    // The bounds are those of qint64 itself: they limit the number to what the member can hold,
    // not to what is a sensible size.
    return {o.text("name"), o.integer("size", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())};
}

bool VaultRecord::Past::operator==(const Past& other) const
{
    // The time is compared as an exact double, so two entries a fraction of a second apart are
    // different.
    return changed == other.changed && VaultText::same(value, other.value);
}

Json VaultRecord::Past::json() const
{
    Json out = Json::object();
    VaultJson::put(out, "value", value);
    VaultJson::putTime(out, "changed", changed);
    return out;
}

VaultRecord::Past VaultRecord::Past::read(const VaultJson::Object& o)
{
    return {o.text("value"), o.time("changed")};
}

bool VaultRecord::StatementUse::operator==(const StatementUse& other) const
{
    return VaultText::same(bank, other.bank);
}

Json VaultRecord::StatementUse::json() const
{
    Json out = Json::object();
    VaultJson::put(out, "bank", bank);
    return out;
}

VaultRecord::StatementUse VaultRecord::StatementUse::read(const VaultJson::Object& o)
{
    return {o.text("bank")};
}

bool VaultRecord::TrashInfo::operator==(const TrashInfo& other) const
{
    return trashedAt == other.trashedAt && isFolder == other.isFolder
        && VaultText::same(originalName, other.originalName) && VaultText::same(originalFolder, other.originalFolder)
        && VaultText::same(sha256, other.sha256);
}

Json VaultRecord::TrashInfo::json() const
{
    Json out = Json::object();
    VaultJson::put(out, "originalName", originalName);
    VaultJson::put(out, "originalFolder", originalFolder);
    VaultJson::putTime(out, "trashedAt", trashedAt);
    out["isFolder"] = isFolder;
    VaultJson::put(out, "sha256", sha256);
    return out;
}

VaultRecord::TrashInfo VaultRecord::TrashInfo::read(const VaultJson::Object& o)
{
    // The braces fill the members in the order the struct declares them. Several are texts, so
    // swapping two of them would still compile and put the values in the wrong places. Only the
    // folder is read as optional.
    return {
        o.text("originalName"), o.optText("originalFolder"), o.time("trashedAt"), o.flag("isFolder"), o.text("sha256")};
}

bool VaultRecord::SyncPayload::operator==(const SyncPayload& other) const
{
    return stamp == other.stamp && deleted == other.deleted && body == other.body && VaultText::same(doc, other.doc)
        && VaultText::same(device, other.device);
}

Json VaultRecord::SyncPayload::json() const
{
    Json out = Json::object();
    VaultJson::put(out, "doc", doc);
    VaultJson::put(out, "device", device);
    VaultJson::putTime(out, "stamp", stamp);
    out["deleted"] = deleted;
    // JSON has no type for raw bytes, so the body travels as base64 text, and read takes it back
    // through bytes() rather than text().
    VaultJson::put(out, "body", Codec::base64(body));
    return out;
}

VaultRecord::SyncPayload VaultRecord::SyncPayload::read(const VaultJson::Object& o)
{
    return {o.text("doc"), o.text("device"), o.time("stamp"), o.flag("deleted"), o.bytes("body")};
}

// The record -----------------------------------------------------------------------------------

VaultRecord::VaultRecord(
    Kind kind, QString title, std::optional<QList<Field>> fields, QString notes, std::optional<FileInfo> file)
    : kind(kind)
    , title(std::move(title))
    , fields(fields ? std::move(*fields) : starterFields(kind))
    , notes(std::move(notes))
    , file(std::move(file))
{ }

// When two fields share a label, the first one hides the second. A field that is there but empty
// gives an empty string, while a missing label gives nullopt, so callers can tell the two apart.
std::optional<QString> VaultRecord::value(const QString& label) const
{
    for (const Field& f : fields) {
        if (VaultText::same(f.label, label))
            return f.value;
    }
    return std::nullopt;
}

void VaultRecord::addPast(const QString& earlier, double changed)
{
    // The earlier value is copied into the new list before history is replaced, so the argument
    // may refer to a value inside the present history.
    QList<Past> next {Past {earlier, changed}};
    if (history)
        next.append(history->mid(0, maxHistory - 1));
    history = std::move(next);
}

bool VaultRecord::operator==(const VaultRecord& o) const
{
    // Optional members are equal when both are empty or both hold equal values. A history that is
    // an empty list therefore differs from no history at all.
    return kind == o.kind && VaultText::same(title, o.title) && fields == o.fields && VaultText::same(notes, o.notes)
        && file == o.file && history == o.history && place == o.place && VaultText::same(templateId, o.templateId)
        && VaultText::same(project, o.project) && favourite == o.favourite && family == o.family
        && travelSafe == o.travelSafe && trash == o.trash && savedFrom == o.savedFrom && statements == o.statements
        && sync == o.sync && look == o.look && uses == o.uses;
}

Json VaultRecord::json() const
{
    Json out = Json::object();
    VaultJson::put(out, "kind", rawValue(kind));
    VaultJson::put(out, "title", title);
    // The list is written even when it is empty, because a record without this key is not one the
    // quick reader accepts.
    out["fields"] = VaultJson::array(fields);
    VaultJson::put(out, "notes", notes);
    if (file)
        out["file"] = file->json();
    // An empty history is written as an empty array, and no history leaves the key out, so the
    // difference that operator== sees is also there in the text.
    if (history)
        out["history"] = VaultJson::array(*history);
    VaultJson::putRaw(out, "place", place);
    // The key is "template", a reserved word in C++, which cannot name the member. read and the
    // key table in QuickRecord use the same text.
    VaultJson::put(out, "template", templateId);
    VaultJson::put(out, "project", project);
    VaultJson::put(out, "favourite", favourite);
    VaultJson::put(out, "family", family);
    VaultJson::put(out, "travelSafe", travelSafe);
    if (trash)
        out["trash"] = trash->json();
    if (savedFrom)
        out["savedFrom"] = savedFrom->json();
    if (statements)
        out["statements"] = statements->json();
    if (sync)
        out["sync"] = sync->json();
    if (look)
        out["look"] = look->json();
    if (uses)
        out["uses"] = VaultJson::array(*uses);
    return out;
}

VaultRecord VaultRecord::read(const VaultJson::Object& o)
{
    // A field list is passed here even when it is empty, so the constructor does not add the
    // kind's starter fields to a stored record. C++ does not fix the order in which these
    // arguments are read, so with two bad keys either may be the one reported.
    VaultRecord r(
        o.raw<Kind>("kind"), o.text("title"), o.list<Field>("fields"), o.text("notes"), o.optRead<FileInfo>("file"));
    r.history = o.optList<Past>("history");
    r.place = o.optRaw<Place>("place");
    r.templateId = o.optText("template");
    r.project = o.optText("project");
    r.favourite = o.optFlag("favourite");
    r.family = o.optFlag("family");
    r.travelSafe = o.optFlag("travelSafe");
    r.trash = o.optRead<TrashInfo>("trash");
    r.savedFrom = o.optRead<VaultSavedFrom>("savedFrom");
    r.statements = o.optRead<StatementUse>("statements");
    r.sync = o.optRead<SyncPayload>("sync");
    r.look = o.optRead<VaultCardLook>("look");
    r.uses = o.optList<VaultCardUse>("uses");
    return r;
}

QByteArray VaultRecord::toJson() const
{
    return VaultJson::encode(*this);
}

namespace {

// Reads a record of the everyday shape straight from its text, without building a JSON tree:
// kind, title, fields, notes, history, place, template, project and the three flags, each once
// and of its type. Anything else (another key, a null, a repeated key, a missing one, text that is
// not JSON) stops it, and the record is read the full way, which gives the same record or the
// error. A vault's listing opens thousands of records of this shape.
class QuickRecord {
    // A field's label is one of a few that repeat from record to record ("Website", "Username"):
    // each is decoded once on a thread and shared by every field that has it, rather than made
    // anew, an allocation each, for every field of every record of a listing.
    static QString label(const std::string& utf8)
    {
        // Each thread has its own list, so no lock is needed, and the entries live as long as the
        // thread. The match is on the UTF-8 bytes, which allows a known label to be found before
        // any decoding.
        thread_local std::vector<std::pair<std::string, QString>> known;
        for (const auto& [text, made] : known)
            if (text == utf8)
                return made;
        QString made = VaultJson::text(utf8);
        // Labels a person made up stay out past a few dozen: the look-up stays short.
        if (known.size() < 32)
            known.emplace_back(utf8, made);
        return made;
    }

public:
    // Good for one text per object: the state is not reset, and the results are moved out at the
    // end. fromJson makes a new reader for each call.
    std::optional<VaultRecord> read(const QByteArray& utf8)
    {
        // sax_parse calls the event functions below and stops with false as soon as one of them
        // returns false. It also refuses text left over after the closing brace.
        if (!Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), this)
            || m_state != State::done)
            return std::nullopt;
        const unsigned required = bit(Key::kind) | bit(Key::title) | bit(Key::fields) | bit(Key::notes);
        // The four keys are bits 0 to 3, a mask of 0b1111. A text without "fields" gives 0b1011 at
        // most in those bits, is refused here, and goes to the full reader.
        if ((m_seen & required) != required)
            return std::nullopt;
        VaultRecord record(m_kind, std::move(m_title), std::move(m_fields), std::move(m_notes));
        // m_history is a plain list and cannot say whether its key was there, so the bit decides:
        // "history" with an empty array gives an empty list, a missing key gives none.
        if (m_seen & bit(Key::history))
            record.history = std::move(m_history);
        record.place = m_place;
        record.templateId = std::move(m_template);
        record.project = std::move(m_project);
        record.favourite = m_favourite;
        record.family = m_family;
        record.travelSafe = m_travelSafe;
        return record;
    }

    // The events of the text, in order; false stops the reading.
    bool null() { return false; }
    // A boolean is taken in two places: as a field's "secret", and as one of the three flags of
    // the record itself. Elsewhere, as in "title": true, it ends the quick reading.
    bool boolean(bool value)
    {
        if (m_state == State::field && m_fieldKey == FieldKey::secret) {
            m_field.secret = value;
            return true;
        }
        if (m_state != State::top)
            return false;
        switch (m_key) {
        case Key::favourite: m_favourite = value; return true;
        case Key::family: m_family = value; return true;
        case Key::travelSafe: m_travelSafe = value; return true;
        default: return false;
        }
    }
    // The parser reports 5, -5 and 5.0 through three different events. All three lead to number(),
    // so a time may be written with or without a fraction.
    bool number_integer(Json::number_integer_t value) { return number(double(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return number(double(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return number(value); }
    bool binary(Json::binary_t&) { return false; }
    bool string(std::string& utf8)
    {
        // Labels are handled before the general decoding below, otherwise a known label would
        // still be decoded each time and the shared list would save nothing.
        if (m_state == State::field && m_fieldKey == FieldKey::label) {
            m_field.label = label(utf8);
            return true;
        }
        const QString value = VaultJson::text(utf8);
        switch (m_state) {
        case State::field:
            // A label has already been dealt with above, so what is left to refuse here is a text
            // given for "secret".
            if (m_fieldKey == FieldKey::value)
                m_field.value = value;
            else
                return false;
            return true;
        case State::past:
            if (m_fieldKey != FieldKey::value)
                return false;
            m_past.value = value;
            return true;
        case State::top:
            break;
        default:
            return false;
        }
        switch (m_key) {
        case Key::kind:
            // A kind this program does not know is no error yet: returning false hands the text to
            // the full reader, which decides.
            if (const auto kind = fromRaw<Kind>(value)) {
                m_kind = *kind;
                return true;
            }
            return false;
        case Key::place:
            m_place = fromRaw<VaultRecord::Place>(value);
            // An unknown place leaves m_place empty and stops the reading, so it is not taken for
            // a record without a place.
            return m_place.has_value();
        case Key::title: m_title = value; return true;
        case Key::notes: m_notes = value; return true;
        case Key::templateId: m_template = value; return true;
        case Key::project: m_project = value; return true;
        // The remaining keys take an array or a boolean, so a text is the wrong type for them.
        default: return false;
        }
    }
    // What an opening brace means depends on the state: the record itself at the start, a field
    // inside "fields", an earlier value inside "history". In other states, for instance after
    // "title", it is refused.
    bool start_object(std::size_t)
    {
        switch (m_state) {
        case State::start: m_state = State::top; return true;
        case State::fields:
            m_state = State::field;
            m_field = Field();
            // Cleared for each element, or the keys of the previous field would count as repeats
            // in this one.
            m_fieldSeen = 0;
            return true;
        case State::history:
            m_state = State::past;
            m_past = VaultRecord::Past();
            m_fieldSeen = 0;
            return true;
        default: return false;
        }
    }
    bool key(std::string& name)
    {
        // Both nested shapes share m_fieldKey. "value" belongs to either, while "label" and
        // "secret" are accepted only in a field and "changed" only in an earlier value.
        if (m_state == State::field || m_state == State::past) {
            const bool field = m_state == State::field;
            if (name == "value")
                m_fieldKey = FieldKey::value;
            else if (field && name == "label")
                m_fieldKey = FieldKey::label;
            else if (field && name == "secret")
                m_fieldKey = FieldKey::secret;
            else if (!field && name == "changed")
                m_fieldKey = FieldKey::changed;
            else
                return false;
            // One bit per key: value is 1, label 2, secret 4 and changed 8. A bit already set
            // means a repeated key, which is left to the full reader to settle.
            const unsigned b = 1u << unsigned(m_fieldKey);
            if (m_fieldSeen & b)
                return false;
            m_fieldSeen |= b;
            return true;
        }
        if (m_state != State::top)
            return false;
        // These texts must match what json() writes. A key that is absent here, such as "file" or
        // "look", makes the record take the full way, where it is read.
        static constexpr std::pair<std::string_view, Key> keys[] = {{"kind", Key::kind}, {"title", Key::title},
            {"fields", Key::fields}, {"notes", Key::notes}, {"history", Key::history}, {"place", Key::place},
            {"template", Key::templateId}, {"project", Key::project}, {"favourite", Key::favourite},
            {"family", Key::family}, {"travelSafe", Key::travelSafe}};
        for (const auto& [text, key] : keys) {
            if (name == text) {
                if (m_seen & bit(key))
                    return false;
                m_seen |= bit(key);
                // Remembered until the next key, because the event for the value that follows does
                // not carry the key's name.
                m_key = key;
                return true;
            }
        }
        return false;
    }
    bool end_object()
    {
        switch (m_state) {
        case State::top: m_state = State::done; return true;
        case State::field:
            // 0b111 is value, label and secret together, so a field lacking one of them is not
            // filled in with a default here.
            if (m_fieldSeen != 0b111)
                return false;
            m_fields.append(std::move(m_field));
            m_state = State::fields;
            return true;
        case State::past:
            // 0b1001 is value (1) and changed (8), the two keys of an earlier value.
            if (m_fieldSeen != 0b1001)
                return false;
            m_history.append(std::move(m_past));
            m_state = State::history;
            return true;
        default: return false;
        }
    }
    // Only "fields" and "history" may open an array, and only directly in the record. An array
    // within an array is refused because the state is then no longer top.
    bool start_array(std::size_t)
    {
        if (m_state != State::top)
            return false;
        if (m_key == Key::fields)
            m_state = State::fields;
        else if (m_key == Key::history)
            m_state = State::history;
        else
            return false;
        return true;
    }
    bool end_array()
    {
        if (m_state != State::fields && m_state != State::history)
            return false;
        // Back in the record, where the next event is another key or the closing brace.
        m_state = State::top;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // A text with one field passes through start, top, fields, field, fields, top and done. The
    // plural states wait between elements; field and past are inside one.
    enum class State { start, top, fields, field, history, past, done };
    enum class Key { kind, title, fields, notes, history, place, templateId, project, favourite, family, travelSafe };
    // The order gives the bits that end_object compares with 0b111 and 0b1001. Inserting a case
    // before the last one shifts them, and both masks must then change too.
    enum class FieldKey { value, label, secret, changed };
    // bit(Key::notes) is 1 shifted by 3, that is 8.
    static constexpr unsigned bit(Key key) { return 1u << unsigned(key); }

    // The only number in this shape is the time of an earlier value, so one met elsewhere ends the
    // quick reading.
    bool number(double value)
    {
        if (m_state != State::past || m_fieldKey != FieldKey::changed)
            return false;
        m_past.changed = value;
        return true;
    }

    State m_state = State::start;
    // The starting values of the two keys are not relied on: in JSON a key comes before each value
    // in an object, so key() has set them by then. Likewise the starting m_kind cannot reach a
    // result, since read() requires "kind".
    Key m_key = Key::kind;
    FieldKey m_fieldKey = FieldKey::value;
    // m_seen gathers the keys of the whole record, m_fieldSeen those of the element being read.
    unsigned m_seen = 0;
    unsigned m_fieldSeen = 0;
    Kind m_kind = Kind::note;
    QString m_title;
    QList<Field> m_fields;
    QString m_notes;
    QList<VaultRecord::Past> m_history;
    // These stay empty when their key is missing, so read() can hand them on without looking at
    // m_seen.
    std::optional<VaultRecord::Place> m_place;
    std::optional<QString> m_template;
    std::optional<QString> m_project;
    std::optional<bool> m_favourite;
    std::optional<bool> m_family;
    std::optional<bool> m_travelSafe;
    Field m_field;
    VaultRecord::Past m_past;
};

} // namespace

VaultRecord VaultRecord::fromJson(const QByteArray& utf8)
{
    // An empty result means the quick reader declined, not that the text is bad; errors come from
    // the decode below. What it does accept is final and is not checked a second time, so it must
    // refuse whatever it is unsure of.
    if (auto quick = QuickRecord().read(utf8))
        return std::move(*quick);
    return VaultJson::decode<VaultRecord>(utf8);
}
