// The seeding of the tour: the first account's own items, places and files, the sibling apps'
// deliveries, a second account that shares two items with the first, one share the other way, and
// the refresh that brings it all into the open session. Everything goes through the ordinary
// model calls, one server call at a time.
#include "app/launch/AppConfig.h"
#include "app/session/PasswordMaker.h"
#include "app/session/VaultSession.h"
#include "core/account/VaultAPI.h"
#include "core/logins/VaultOTP.h"
#include "demo/DemoData.h"
#include "demo/DemoRun.h"

namespace VaultDemo {

namespace {

using Field = VaultRecord::Field;
using Kind = VaultRecord::Kind;

// A record with exactly these fields: the kind's starter fields are not kept.
VaultRecord record(Kind kind, const QString& title, QList<Field> fields, const QString& notes = {})
{
    VaultRecord r(kind, title);
    r.fields = std::move(fields);
    r.notes = notes;
    return r;
}

QList<VaultRecord> firstRecords()
{
    using namespace DemoData;
    QList<VaultRecord> records;
    VaultRecord banking = record(Kind::login, QStringLiteral("Online banking"),
        {Field(QStringLiteral("Website"), bankHost), Field(QStringLiteral("Username"), userName),
            Field(QStringLiteral("Password"), PasswordMaker::make(), true),
            Field(VaultOTP::oneTimeCode,
                QStringLiteral("otpauth://totp/Bank:%1?secret=QW4NTRX7LKCV2HZE6YAUPM5DSBGJ3OFI&issuer=Bank").arg(userName),
                true)});
    banking.favourite = true;
    records << banking;
    records << record(Kind::card, QStringLiteral("Everyday debit card"),
        {Field(QStringLiteral("Name on card"), fullName),
            Field(QStringLiteral("Card number"), QStringLiteral("7828 3361 8897 6534"), true),
            Field(QStringLiteral("Expires"), QStringLiteral("08/29")),
            Field(QStringLiteral("Security code"), cardSecurityCode, true), Field(QStringLiteral("PIN"), cardPin, true)},
        QStringLiteral("Lost card line: call the number on the back of any card."));
    records << record(Kind::identity, firstName + QStringLiteral("'s passport"),
        {Field(QStringLiteral("Type"), QStringLiteral("Passport")), Field(QStringLiteral("Full name"), fullName),
            Field(QStringLiteral("Number"), QStringLiteral("305743554"), true),
            Field(QStringLiteral("Issued by"), QStringLiteral("HM Passport Office")),
            Field(QStringLiteral("Expires"), Run::dateIn40Days())});
    records << record(Kind::bank, QStringLiteral("Joint savings"),
        {Field(QStringLiteral("Bank"), QStringLiteral("Example Bank")),
            Field(QStringLiteral("Account name"), QStringLiteral("M & J ") + familyName),
            Field(QStringLiteral("Account number"), QStringLiteral("80 61 64 94"), true),
            Field(QStringLiteral("Sort code or routing"), QStringLiteral("20-00-00")),
            Field(QStringLiteral("IBAN"), QStringLiteral("NI57 NNSF 9491 1638 7036 69"), true),
            Field(QStringLiteral("Online banking PIN"), QStringLiteral("208417"), true)});
    records << record(Kind::code, QStringLiteral("House alarm"),
        {Field(QStringLiteral("For"), QStringLiteral("Front door panel")), Field(QStringLiteral("Code"), alarmCode, true)});
    // The note keeps its kind's field list, which is empty.
    VaultRecord wifi(Kind::note, QStringLiteral("Wi-Fi at home"));
    wifi.notes = QStringLiteral("Network: %1-Home\nPassword: amber-saucer-meadows").arg(familyName);
    records << wifi;
    return records;
}

struct Place {
    QString templateId;
    QString title;
    QStringList values;
};

QList<Place> places()
{
    using namespace DemoData;
    return {
        {QStringLiteral("front-door"), QStringLiteral("Front door"),
            {QStringLiteral("Yale keypad"), frontDoorCode, QStringLiteral("With %1 at number 12").arg(neighbour)}},
        {QStringLiteral("alarm"), QStringLiteral("House alarm panel"),
            {QStringLiteral("Example Security"), alarmCode, duressCode, QStringLiteral("pale lupin"),
                QStringLiteral("VN-58932")}},
        {QStringLiteral("safe"), QStringLiteral("Bedroom safe"),
            {QStringLiteral("Wardrobe, left side"), QStringLiteral("46-92-15"), QStringLiteral("Desk drawer")}},
        {QStringLiteral("home-cctv"), QStringLiteral("Garden cameras"),
            {QStringLiteral("Example Cam"), cameraAppHost, userName, QStringLiteral("eye-swirl-6105"), recorderPin}},
        {QStringLiteral("tv"), QStringLiteral("Living room TV"),
            {QStringLiteral("Example TV+"), email, QStringLiteral("hd-marbles-274"), tvProfilePin, tvParentalPin}},
        {QStringLiteral("office-door"), QStringLiteral("Studio door"),
            {QStringLiteral("Paxton keypad"), QStringLiteral("8253#"), QStringLiteral("R-47364")}},
        {QStringLiteral("office-cctv"), QStringLiteral("Studio CCTV recorder"),
            {QStringLiteral("Example NVR"), QStringLiteral("192.168.1.40"), QStringLiteral("admin"),
                QStringLiteral("dvr-coral-31"), QStringLiteral("Example View")}},
        {QStringLiteral("server-room"), QStringLiteral("Comms cupboard"),
            {QStringLiteral("Back corridor"), commsCupboardCode, QStringLiteral("Key safe by the door")}},
    };
}

// The second account signs up at 20,000 rounds, well above the least the client accepts, so the
// seeding does not spend the default's seconds on a throw-away account.
constexpr qint64 secondRounds = 20000;

} // namespace

QCoro::Task<void> seed(Run& run)
{
    if (!run.account || !run.space)
        throw DemoError(QStringLiteral("There is no open vault to seed."));
    const VaultSpace space = *run.space;

    std::optional<VaultEntry> card;
    for (const VaultRecord& r : firstRecords()) {
        const VaultEntry saved = co_await space.save(r);
        if (r.kind == Kind::card)
            card = saved;
    }
    for (const Place& p : places())
        co_await run.place(p.templateId, p.title, p.values);
    for (const auto& [name, bytes] : {std::pair {QStringLiteral("Passport scan.pdf"), qint64(1400000)},
             std::pair {QStringLiteral("Mortgage offer.pdf"), qint64(2600000)}})
        co_await space.saveFile(temporaryFile(name, bytes));

    co_await deliverSiblingFiles(run);

    auto api = std::make_shared<VaultAPI>(AppConfig::server(), QStringLiteral("vault"));
    const VaultAccount::Pending pending
        = co_await VaultAccount::registerAccount(DemoData::secondEmail, DemoData::secondPassword, api, secondRounds);
    const QString mailed = co_await code(DemoData::secondEmail);
    run.second = co_await pending.finish(mailed);
    const VaultSpace secondSpace = co_await run.second->space(QStringLiteral("vault"));

    const VaultRecord officeWifi = record(Kind::login, QStringLiteral("Office Wi-Fi"),
        {Field(QStringLiteral("Website"), QStringLiteral("Studio network")), Field(QStringLiteral("Username"), QStringLiteral("guest")),
            Field(QStringLiteral("Password"), QStringLiteral("cedar-compass-19"), true)});
    const VaultPerson first = co_await run.second->findPerson(DemoData::email);
    const VaultEntry wifi = co_await secondSpace.save(officeWifi);
    co_await run.second->share(wifi, first);
    const VaultEntry lease
        = co_await secondSpace.saveFile(temporaryFile(QStringLiteral("Lease agreement, signed.pdf"), 900000));
    co_await run.second->share(lease, first);

    const VaultPerson second = co_await run.account->findPerson(DemoData::secondEmail);
    if (card)
        co_await run.account->share(*card, second);
    co_await run.session->refresh();
}

} // namespace VaultDemo
