/*
 * Builds complete MainData values in memory, so a test needs no server to have something to show.
 * Both builders make their entries with the fixture's item and login helpers and return the data
 * by value. Neither calls indexProblems: vault() and ShownView do that when they take the data
 * over, so a test that uses the result directly must call it first.
 */
#pragma once
// The main view's test vaults: a mixed one with an item of every kind, shares, requests and the
// check's findings (in English or Arabic words), and a long one of plain items.
#include "MainFixture.h"

#include "health/VaultHealth.h"

namespace maintest {

// Ids are random on each call, so entries from two calls never match by id. Within one call the
// findings hold copies of the listed entries, ids included.
inline MainData mixedVault(bool arabic)
{
    // Only text passed through here follows the language; user names, sites and codes stay the
    // same in both.
    const auto t = [arabic](const char* en, const char* ar) { return QString::fromUtf8(arabic ? ar : en); };
    MainData d;
    VaultEntry bank = login(t("Barclays", "بنك الراجحي"), QStringLiteral("ann.lee"), QStringLiteral("https://barclays.co.uk"));
    VaultEntry mail = login(t("Post & Mail", "البريد"), QStringLiteral("ann@example.org"), QStringLiteral("https://mail.example.org"));
    VaultEntry shop = login(t("Corner shop", "متجر الحي"), QStringLiteral("ann"), QStringLiteral("https://shop.example"));
    shop.record.favourite = true;
    VaultEntry visa = item(Kind::card, t("Visa Platinum", "فيزا البلاتينية"),
        {Field(QStringLiteral("Card number"), QStringLiteral("4242 4242 4242 4242"), true)});
    // Changes to an entry must come before the lists below are filled, since those take copies.
    visa.record.look = VaultCardLook(VaultCardKind::bank, std::nullopt, 0x1F4E8C);
    VaultEntry gym = item(Kind::membership, t("City Gym", "نادي المدينة"), {Field(QStringLiteral("Tier"), QStringLiteral("Gold"))});
    gym.record.look = VaultCardLook(VaultCardKind::membership, std::nullopt, 0xE0B040);
    VaultEntry gate = item(Kind::code, t("Front gate", "البوابة الأمامية"),
        {Field(QStringLiteral("Code"), QStringLiteral("4711"), true), Field(QStringLiteral("For"), t("Garden gate", "باب الحديقة"))});
    gate.record.place = VaultRecord::Place::home;
    VaultEntry wifi = item(Kind::wifi, t("Home Wi-Fi", "شبكة المنزل"), {Field(QStringLiteral("Network name"), QStringLiteral("lee-home"))});
    VaultEntry key = item(Kind::secret, t("Payments key", "مفتاح المدفوعات"),
        {Field(QStringLiteral("Service"), QStringLiteral("Stripe")), Field(QStringLiteral("Environment"), QStringLiteral("live"))});
    key.record.project = QStringLiteral("Shop");
    VaultEntry note = item(Kind::note, t("Boiler service <b>notes</b>", "ملاحظات صيانة السخان"));
    VaultEntry file = item(Kind::file, t("Lease agreement.pdf", "عقد الإيجار.pdf"));
    file.record.file = VaultRecord::FileInfo {file.record.title, 1840000};
    VaultEntry binned = login(t("Old forum", "منتدى قديم"), QStringLiteral("ann"));
    // Earlier than the fixture's now of 800000000 by 10000000, so it reads as binned in the past.
    binned.trashed = 790000000;
    VaultEntry fromBo = item(Kind::wifi, t("Office Wi-Fi", "شبكة المكتب"), {Field(QStringLiteral("Network name"), QStringLiteral("acme"))});
    fromBo.sharedBy = person(QStringLiteral("bo@example.org"));
    d.entries = {bank, mail, shop, visa, gym, gate, wifi, key, note, file, binned};
    d.incoming = {fromBo};
    d.once = {{QStringLiteral("o1"), person(QStringLiteral("cy@example.org")), 800000000, std::nullopt}};
    d.asked = {{.id = QStringLiteral("r1"), .kind = Kind::card, .person = person(QStringLiteral("dee@example.org"))}};
    // The mail login stands under two problems, weak and reused, while the leaked one names only
    // the bank login.
    d.findings = {{VaultHealth::Problem::weak, {mail}}, {VaultHealth::Problem::reused, {mail, shop}},
        {VaultHealth::Problem::leaked, {bank}}};
    return d;
}

inline MainData manyItems(int n)
{
    MainData d;
    d.entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Kinds repeat every five items: with n = 7, items 0 and 5 are logins, 1 and 6 cards.
        const Kind kind = QList<Kind> {Kind::login, Kind::card, Kind::note, Kind::code, Kind::wifi}[i % 5];
        d.entries.append(item(kind, QStringLiteral("Item %1").arg(i), {Field(QStringLiteral("Username"), QStringLiteral("user%1").arg(i))}));
    }
    return d;
}

} // namespace maintest
