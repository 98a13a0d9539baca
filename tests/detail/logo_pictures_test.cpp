// Pictures of the pane's header tile with the item's logo: a card of a bank with a logo, a card of
// a network drawn as a badge, an API key and a login without a known brand (its letters).
#include "DetailFixture.h"

#include "detail/Logo.h"
#include "support/Pictures.h"

using namespace detailtest;

TEST(LogoPictures, PaneTilesInBothLanguagesAndLooks)
{
    Table t;
    t.entries = {
        item(Kind::card, QStringLiteral("Everyday"),
            { Field(QStringLiteral("Card number"), QStringLiteral("4111111111111111"), true),
                Field(QStringLiteral("Bank"), QStringLiteral("Monzo Bank Ltd")) }),
        item(Kind::card, QStringLiteral("Travel"),
            { Field(QStringLiteral("Card number"), QStringLiteral("6759649826438453"), true) }),
        apiKey(QStringLiteral("Anthropic production"), QStringLiteral("Shop")),
        login(QStringLiteral("Garden club"), QStringLiteral("letmein"), QStringLiteral("https://garden.example.org")),
    };
    const QStringList names { QStringLiteral("bank"), QStringLiteral("badge"), QStringLiteral("key"),
        QStringLiteral("letters") };
    static VaultSession session { VaultSession::Hooks {} };
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        DetailSeams seams;
        seams.logo = [](const VaultRecord& record) { return Logo::tile(record, 48); };
        Pane p(session, t, seams);
        p.overTheWindowsGround();
        p.host.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(&p.host, look);
        for (int i = 0; i < names.size(); ++i) {
            p.show(t.entries[i]);
            test::checkedPicture(&p.host, QStringLiteral("logo-pane-") + names[i] + suffix, Pane::check());
        }
    });
}
