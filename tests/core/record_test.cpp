/*
 * Checks the record type and its small companions in memory, without any JSON. Records are built
 * by kind and then asked for their starter fields, values by label, names, equality and password
 * history. The last two tests cover the line telling where a login was saved from and the reading
 * of a card amount as a number. A recurring rule is that an absent optional differs from an empty
 * or false one.
 */
#include "Interface.h"
#include "core/records/VaultRecord.h"

#include <gtest/gtest.h>

namespace {

using Kind = VaultRecord::Kind;
using Field = VaultRecord::Field;

TEST(Record, StarterFields)
{
    // These kinds start with no fields, so a caller can't count on a label being there for every
    // kind.
    for (const Kind k : {Kind::note, Kind::file, Kind::appData})
        EXPECT_TRUE(VaultRecord(k, "x").fields.isEmpty());

    const VaultRecord login(Kind::login, "Example");
    ASSERT_EQ(login.fields.size(), 3);
    EXPECT_EQ(login.fields[0], Field("Website", ""));
    EXPECT_EQ(login.fields[1], Field("Username", ""));
    EXPECT_EQ(login.fields[2], Field("Password", "", true));

    // Passing a list, even an empty one, replaces the starter fields; only leaving the argument
    // out brings them in.
    EXPECT_TRUE(VaultRecord(Kind::login, "x", QList<Field> {}).fields.isEmpty());
    EXPECT_EQ(VaultRecord(Kind::identity, "x").value("Type"), "Passport");
    EXPECT_EQ(VaultRecord(Kind::wifi, "x").value("Security"), "WPA2/WPA3");
    EXPECT_EQ(VaultRecord(Kind::membership, "x").fields.size(), 5);
}

TEST(Record, ValueFindsTheFirstExactLabel)
{
    // PIN appears twice to show that the first match wins. Labels are case-sensitive, so
    // "password" finds nothing, while "Password" finds an empty string, which is not the same as
    // no value.
    const VaultRecord r(Kind::card, "Card",
        QList<Field> {
            {"PIN", "1111", true}, {"PIN", "2222", true}, {"Password", ""}, {QStringLiteral("Caf\u00e9"), "composed"}});
    EXPECT_EQ(r.value("PIN"), "1111");
    EXPECT_EQ(r.value("password"), std::nullopt);
    EXPECT_EQ(r.value("Password"), QString(""));
    EXPECT_EQ(r.value(QStringLiteral("Cafe\u0301")), "composed"); // canonically equivalent label
}

TEST(Record, KindsAndPlaces)
{
    // 15 kinds in all and 14 visible ones below: appData is the one held back. Adding a kind means
    // changing both numbers.
    EXPECT_EQ(allCases<Kind>().size(), 15);
    EXPECT_EQ(fromRaw<Kind>(u"appData"), Kind::appData);
    EXPECT_EQ(fromRaw<Kind>(u"appdata"), std::nullopt);
    EXPECT_EQ(fromRaw<Kind>(u"Login"), std::nullopt);
    EXPECT_EQ(fromRaw<VaultRecord::Place>(u"Home"), std::nullopt);
    EXPECT_EQ(fromRaw<VaultRecord::Place>(u"office"), VaultRecord::Place::office);
    EXPECT_EQ(rawValue(Kind::appData), "appData");

    EXPECT_EQ(VaultRecord::name(Kind::login), "Password");
    EXPECT_EQ(VaultRecord::plural(Kind::login), "Passwords");
    // Some kinds have no separate plural and return the singular name.
    EXPECT_EQ(VaultRecord::plural(Kind::recovery), VaultRecord::name(Kind::recovery));
    EXPECT_EQ(VaultRecord::plural(Kind::appData), VaultRecord::name(Kind::appData));
    EXPECT_EQ(VaultRecord::plural(Kind::wifi), "Wi-Fi");
    EXPECT_EQ(VaultRecord::plural(Kind::code), "PINs and codes");
    EXPECT_EQ(VaultRecord::symbol(Kind::ssh), "terminal.fill");

    const QList<Kind> visible = VaultRecord::visibleKinds();
    EXPECT_EQ(visible.size(), 14);
    EXPECT_FALSE(visible.contains(Kind::appData));
    EXPECT_EQ(visible.first(), Kind::login);

    // Comes after the checks of the English names, since the texts expected from here on are
    // Arabic.
    Interface arabic(true);
    EXPECT_EQ(VaultRecord::shown(Kind::login), "كلمة مرور");
    EXPECT_EQ(VaultRecord::shownPlural(Kind::membership), "العضويات وبرامج الولاء");
}

// Each optional is first set on one side, which must break equality, and then on the other, which
// must restore it. The accented titles differ in code points, composed against decomposed, yet
// count as equal.
TEST(Record, EqualityCountsAbsenceAndCanonicalText)
{
    VaultRecord a(Kind::note, QStringLiteral("R\u00e9sum\u00e9"));
    VaultRecord b(Kind::note, QStringLiteral("Re\u0301sume\u0301"));
    EXPECT_EQ(a, b);
    a.favourite = false;
    EXPECT_NE(a, b);
    b.favourite = false;
    EXPECT_EQ(a, b);
    a.history = QList<VaultRecord::Past> {};
    EXPECT_NE(a, b);
    b.history = QList<VaultRecord::Past> {};
    a.look = VaultCardLook(VaultCardKind::gift);
    // The flag is given as false here and left out in the line above, so the two looks must
    // differ.
    b.look = VaultCardLook(VaultCardKind::gift, false);
    EXPECT_NE(a, b);
}

TEST(Record, HistoryKeepsTheTenNewest)
{
    VaultRecord r(Kind::login, "x");
    // Eleven passwords go in, one more than the limit. New ones go to the front and the oldest
    // drops off the end, so p11 is first, p2 is last and p1 is gone.
    for (int i = 1; i <= 11; ++i)
        r.addPast(QStringLiteral("p%1").arg(i), i);
    ASSERT_TRUE(r.history);
    ASSERT_EQ(r.history->size(), VaultRecord::maxHistory);
    EXPECT_EQ(r.history->first().value, "p11");
    EXPECT_EQ(r.history->last().value, "p2");
}

TEST(SavedFrom, AppNamesAndLine)
{
    EXPECT_EQ(VaultSavedFrom("Microsoft Edge", "a.com", 0).appName(), "Edge");
    EXPECT_EQ(VaultSavedFrom("Chromium", "a.com", 0).appName(), "Chrome");
    EXPECT_EQ(VaultSavedFrom("Safari", "a.com", 0).appName(), "Safari");
    // Browser names are matched exactly; a name in another case is returned as it stands.
    EXPECT_EQ(VaultSavedFrom("microsoft edge", "a.com", 0).appName(), "microsoft edge");

    // The base time is midnight UTC on 1 January 2024, and 12 * 3600 seconds more makes it noon,
    // which keeps the same date in time zones less than twelve hours away.
    const VaultSavedFrom stamp("Microsoft Edge", "example.com", 725760000 + 12 * 3600);
    const QString dot = QStringLiteral(" \u00B7 ");
    // The date text is built with the same call because no locale is named here; the fixed text "1
    // Jan 2024" is checked only with en_GB.
    EXPECT_EQ(stamp.line(),
        "Saved from Edge" + dot + "example.com" + dot
            + VaultTime::dateText(stamp.at, VaultTime::DateStyle::mediumStyle));
    EXPECT_EQ(VaultTime::dateText(stamp.at, VaultTime::DateStyle::mediumStyle, "en_GB"), "1 Jan 2024");
    // An empty site isn't skipped: its separators stay, one right after the other.
    EXPECT_TRUE(VaultSavedFrom("X", "", 0).line().contains(dot + dot));
}

// The whole text must be a number with a point as decimal mark. A comma, a leading space, trailing
// letters or empty text give no value, never a partial one: "12abc" is not read as 12. An amount
// that was never set gives no value either.
TEST(CardUse, AmountValue)
{
    VaultCardUse use("shop");
    EXPECT_EQ(use.value(), std::nullopt);
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.50", 12.5},
        {"12,50", std::nullopt},
        {"7", 7.0},
        {"-3.25", -3.25},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 12", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        use.amount = QString::fromUtf8(text);
        EXPECT_EQ(use.value(), value) << text;
    }
}

} // namespace
