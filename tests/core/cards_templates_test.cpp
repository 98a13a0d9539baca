#include "core/cards/VaultCardColours.h"
#include "core/cards/VaultCardKinds.h"
#include "text/VaultL.h"
#include "core/records/VaultTemplate.h"

#include <gtest/gtest.h>

namespace {

VaultRecord withFields(VaultRecord::Kind kind, QList<VaultRecord::Field> fields, QString title = {})
{
    return VaultRecord(kind, std::move(title), std::move(fields));
}

} // namespace

TEST(CardKinds, TellingTheKindOfARecord)
{
    using K = VaultRecord::Kind;
    const struct {
        VaultRecord record;
        std::optional<VaultCardKind> kind;
    } cases[] = {
        {withFields(K::card, {}), VaultCardKind::bank},
        {withFields(K::identity, {{"Type", "Driving Licence (EU)"}}), VaultCardKind::drivingLicence},
        {withFields(K::identity, {{"Type", "Passport card"}}), VaultCardKind::passport},
        {withFields(K::identity, {{"Type", "Residency"}}), VaultCardKind::residence},
        {withFields(K::identity, {{"Type", ""}}), std::nullopt},
        {withFields(K::identity, {{"Type", "Seaman's book"}}), VaultCardKind::idCard},
        {withFields(K::membership, {{"Card type", "GIFT CARD"}}), VaultCardKind::gift},
        {withFields(K::membership, {{"Card type", "Card"}}), VaultCardKind::membership},
        {withFields(K::membership, {}), VaultCardKind::membership},
        {withFields(K::login, {}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultCardKinds::of(c.record), c.kind)
            << c.record.value("Type").value_or(c.record.value("Card type").value_or("")).toStdString();
    VaultRecord looked = withFields(K::card, {});
    looked.look = VaultCardLook(VaultCardKind::gift);
    EXPECT_EQ(VaultCardKinds::of(looked), VaultCardKind::gift);
}

TEST(CardKinds, NewRecords)
{
    const VaultRecord passport = newRecord(VaultCardKind::passport);
    EXPECT_EQ(passport.kind, VaultRecord::Kind::identity);
    ASSERT_EQ(passport.fields.size(), 7);
    EXPECT_EQ(passport.fields.first(), VaultRecord::Field("Type", "Passport"));
    EXPECT_TRUE(passport.fields[2].secret);
    EXPECT_EQ(passport.look, VaultCardLook(VaultCardKind::passport));
    EXPECT_EQ(newRecord(VaultCardKind::other).value("Card type"), "Card");
    EXPECT_EQ(VaultCardKinds::of(newRecord(VaultCardKind::other)), VaultCardKind::other);
    for (VaultCardKind kind : allCases<VaultCardKind>())
        EXPECT_EQ(VaultCardKinds::of(newRecord(kind)), kind);
    EXPECT_EQ(VaultCardKinds::backFields().size(), 8);
}

TEST(CardColours, FaceColourAndLightness)
{
    VaultRecord looked = withFields(VaultRecord::Kind::card, {{"Bank", "HSBC"}});
    looked.look = VaultCardLook(VaultCardKind::bank, std::nullopt, 0x123456);
    EXPECT_EQ(VaultCardColours::colour(looked), 0x123456u);
    EXPECT_EQ(VaultCardColours::colour(withFields(VaultRecord::Kind::card, {{"Bank", "Lloyds Bank plc"}})), 0x006A4Du);
    EXPECT_EQ(VaultCardColours::colour(withFields(VaultRecord::Kind::card, {{"Bank", "Wisely"}})), 0x2A2D36u);
    EXPECT_EQ(VaultCardColours::colour(withFields(VaultRecord::Kind::identity, {{"Type", "Passport"}})), 0x7A1F2Bu);
    EXPECT_EQ(VaultCardColours::colour(withFields(VaultRecord::Kind::note, {})), 0x2A2D36u);
    EXPECT_EQ(VaultCardColours::bankName("Chase and Bank of America"), "Bank of America");
    EXPECT_EQ(VaultCardColours::bankName("my hsbc card"), "HSBC");
    EXPECT_EQ(VaultCardColours::bankName("Wisely"), std::nullopt);
    EXPECT_FALSE(VaultCardColours::isLight(0x2A2D36));
    EXPECT_TRUE(VaultCardColours::isLight(0x9FE870));
    EXPECT_TRUE(VaultCardColours::isLight(0x8E9BB0));
    EXPECT_FALSE(VaultCardColours::isLight(0xC9831C));
    EXPECT_FALSE(VaultCardColours::isLight(0x969696)); // exactly 150
}

TEST(CardColours, Titles)
{
    VaultL::setArabicForTesting(false);
    using K = VaultRecord::Kind;
    const struct {
        VaultRecord record;
        QString title;
    } cases[] = {
        {withFields(K::card, {{"Card number", "4242 4242 4242 4242"}}), "Visa \u00B74242"},
        {withFields(K::card, {{"Bank", "  Monzo "}, {"Card number", "5555555555554444"}}), "Monzo \u00B74444"},
        {withFields(K::card, {{"Card number", "123"}}), "Bank card"},
        {withFields(K::card, {{"Card number", QStringLiteral("٤٢٤٢ ٤٢٤٢ ٤٢٤٢ ١٢٣٤")}}),
            QStringLiteral("Visa \u00B7١٢٣٤")},
        {withFields(K::identity, {{"Type", "Passport"}, {"Full name", "Jane Doe"}}), "Passport \u00B7 Jane Doe"},
        {withFields(K::identity, {{"Type", "ID card"}, {"Full name", " "}}), "ID card"},
        {withFields(K::membership, {{"Card type", "Loyalty"}, {"Programme", "Clubcard"}}), "Clubcard loyalty card"},
        {withFields(K::membership, {{"Card type", "Membership"}}), "Membership"},
        {withFields(K::membership, {{"Card type", "Membership"}, {"Programme", "Gym"}}), "Gym"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultCardTitle::make(c.record), c.title);
    VaultL::setArabicForTesting(std::nullopt);
}

TEST(Templates, TableAndRecords)
{
    const QList<VaultTemplate> home = VaultTemplate::list(VaultRecord::Place::home);
    const QList<VaultTemplate> office = VaultTemplate::list(VaultRecord::Place::office);
    ASSERT_EQ(home.size(), 11);
    ASSERT_EQ(office.size(), 9);
    EXPECT_EQ(home.first().id, "front-door");
    EXPECT_EQ(home.last().id, "bike-lock");
    EXPECT_EQ(office.first().id, "office-door");
    EXPECT_EQ(office.last().id, "office-safe");
    EXPECT_EQ(VaultTemplate::find(QString("Front-Door")), std::nullopt);
    EXPECT_EQ(VaultTemplate::find(std::nullopt), std::nullopt);

    VaultRecord wifi = VaultTemplate::find(QString("home-wifi"))->make();
    EXPECT_EQ(wifi.kind, VaultRecord::Kind::login);
    EXPECT_EQ(wifi.title, VaultTemplate::find(QString("home-wifi"))->name);
    ASSERT_EQ(wifi.fields.size(), 4);
    EXPECT_EQ(std::count_if(wifi.fields.begin(), wifi.fields.end(), [](const auto& f) { return f.secret; }), 2);
    EXPECT_EQ(wifi.place, VaultRecord::Place::home);
    EXPECT_EQ(wifi.templateId, "home-wifi");
    wifi.fields[0].value = "Home";
    EXPECT_EQ(VaultTemplate::symbolOf(wifi), "wifi");

    VaultRecord unknown(VaultRecord::Kind::code, "x");
    unknown.templateId = "gone";
    EXPECT_EQ(VaultTemplate::symbolOf(unknown), "circle.grid.3x3.fill");
    EXPECT_EQ(VaultTemplate::symbolOf(VaultRecord(VaultRecord::Kind::login, "y")), "key.fill");
}
