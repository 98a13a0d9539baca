/*
 * Turns a fixed table of home and office entries into VaultTemplate values and starts new records
 * from them. all() converts the raw rows once, and list() and find() scan that shared result and
 * hand out copies. A record from make() carries its template's id, which symbolOf() later gives
 * back to find(), so the id is what ties a stored record to its row.
 */
#include "core/records/VaultTemplate.h"

#include "text/VaultL.h"

namespace {

using Kind = VaultRecord::Kind;
using Place = VaultRecord::Place;

// Raw form of one template: UTF-8 literals that all() decodes into QString.
struct Row {
    // Copied into records as templateId, so renaming an id cuts earlier records off from their
    // row: find() then gives nothing and symbolOf() falls back to the kind's symbol.
    const char* id;
    Place place;
    // The name in two languages, of which all() keeps the one VaultL::t returns. Field labels have
    // no such pair and stay as written.
    const char* en;
    const char* ar;
    Kind kind;
    const char* symbol;
    // Labels; a leading "*" marks a secret field.
    std::initializer_list<const char*> fields;
};

// Row order is the order all() and list() return. "Website" in the utilities row is also the label
// VaultBrands and VaultCategories ask a record for, so renaming it here would hide the site of new
// records from them.
const Row kRows[] = {
    {"front-door", Place::home, "Front door", "الباب الأمامي", Kind::code, "door.left.hand.closed",
        {"Lock or keypad", "*Code", "*Spare key is"}},
    {"alarm", Place::home, "Alarm", "جهاز الإنذار", Kind::code, "light.beacon.max.fill",
        {"Alarm company", "*Panel code", "*Duress code", "*Password for the monitoring centre", "Account number"}},
    {"safe", Place::home, "Safe", "صندوق الأمان", Kind::code, "lock.square.stack.fill",
        {"Where", "*Combination or code", "*Override key is"}},
    {"garage", Place::home, "Garage and gate", "المرآب والبوابة", Kind::code, "door.garage.closed",
        {"Opener or keypad", "*Code", "Remote"}},
    {"home-wifi", Place::home, "Home Wi-Fi", "Wi-Fi المنزل", Kind::login, "wifi",
        {"Network name", "*Password", "Router address", "*Router admin password"}},
    {"home-cctv", Place::home, "Cameras (CCTV)", "الكاميرات (CCTV)", Kind::login, "video.fill",
        {"System", "App or address", "Username", "*Password", "*Recorder PIN"}},
    {"smart-home", Place::home, "Smart home", "المنزل الذكي", Kind::login, "house.fill",
        {"Hub or app", "Username", "*Password", "*Setup code"}},
    {"tv", Place::home, "TV and streaming", "التلفاز والبث", Kind::login, "tv.fill",
        {"Service", "Username", "*Password", "*Profile PIN", "*Parental controls PIN"}},
    {"utilities", Place::home, "Utilities", "الكهرباء والماء والغاز", Kind::login, "bolt.fill",
        {"Supplier", "Account number", "Website", "Username", "*Password"}},
    {"car", Place::home, "Car", "السيارة", Kind::code, "car.fill",
        {"Car", "*Radio or app PIN", "*Locking wheel nut code", "Breakdown cover number"}},
    {"bike-lock", Place::home, "Bike and padlocks", "الدراجة والأقفال", Kind::code, "lock.fill",
        {"Which lock", "*Combination"}},
    {"office-door", Place::office, "Office door", "باب المكتب", Kind::code, "door.left.hand.closed",
        {"Door or keypad", "*Code", "Card or fob number"}},
    {"office-alarm", Place::office, "Office alarm", "إنذار المكتب", Kind::code, "light.beacon.max.fill",
        {"Alarm company", "*Panel code", "*Keyholder password", "Account number"}},
    {"office-cctv", Place::office, "CCTV recorder", "مسجّل CCTV", Kind::login, "video.fill",
        {"System", "Recorder address", "Username", "*Password", "Remote app"}},
    {"server-room", Place::office, "Server room", "غرفة الخوادم", Kind::code, "server.rack",
        {"Door", "*Code", "*Rack key is"}},
    {"office-wifi", Place::office, "Office Wi-Fi", "Wi-Fi المكتب", Kind::login, "wifi",
        {"Network name", "*Password", "Guest network", "*Guest password"}},
    {"printer", Place::office, "Printers", "الطابعات", Kind::login, "printer.fill",
        {"Printer", "Admin address", "*Admin password", "*Release PIN"}},
    {"building-pass", Place::office, "Building pass", "تصريح المبنى", Kind::code, "person.text.rectangle.fill",
        {"Building", "Pass number", "*PIN", "Reception number"}},
    {"parking", Place::office, "Parking", "موقف السيارات", Kind::code, "parkingsign.circle.fill",
        {"Car park", "*Barrier code", "Permit number"}},
    {"office-safe", Place::office, "Office safe", "صندوق أمان المكتب", Kind::code, "lock.square.stack.fill",
        {"Where", "*Combination or code"}},
};

} // namespace

const QList<VaultTemplate>& VaultTemplate::all()
{
    // The lambda runs on the first call only, and C++ makes other threads arriving meanwhile wait
    // for it. Later calls return the same list.
    static const QList<VaultTemplate> table = [] {
        QList<VaultTemplate> out;
        for (const Row& row : kRows) {
            QList<VaultRecord::Field> fields;
            for (const char* label : row.fields) {
                // "*Code" becomes the label "Code" with secret true; "Remote" stays whole with
                // secret false.
                const bool secret = label[0] == '*';
                fields.append(VaultRecord::Field(QString::fromUtf8(secret ? label + 1 : label), QString(), secret));
            }
            out.append(
                {QString::fromUtf8(row.id), row.place, VaultL::t(QString::fromUtf8(row.en), QString::fromUtf8(row.ar)),
                    row.kind, QString::fromUtf8(row.symbol), fields});
        }
        return out;
    }();
    return table;
}

// Filters by place and keeps the table's order.
QList<VaultTemplate> VaultTemplate::list(VaultRecord::Place place)
{
    QList<VaultTemplate> out;
    for (const VaultTemplate& t : all())
        if (t.place == place)
            out.append(t);
    return out;
}

// A missing id and an unknown id both give nullopt, so callers can pass a record's templateId
// unchecked.
std::optional<VaultTemplate> VaultTemplate::find(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (const VaultTemplate& t : all())
        if (t.id == *id)
            return t;
    return std::nullopt;
}

// The record works on its own fields: QList shares data only until one side writes, so filling in
// values leaves the table's empty ones alone.
VaultRecord VaultTemplate::make() const
{
    VaultRecord record(kind, name, fields);
    record.place = place;
    record.templateId = id;
    return record;
}

// Looks the symbol up at each call, so a symbol changed in kRows also shows on existing records.
// The templateId "safe" gives "lock.square.stack.fill".
QString VaultTemplate::symbolOf(const VaultRecord& record)
{
    if (const std::optional<VaultTemplate> from = find(record.templateId))
        return from->symbol;
    return VaultRecord::symbol(record.kind);
}
