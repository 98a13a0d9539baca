// Pictures of the pane for looking at by eye: a login with problems, a card with payments, an API
// key with siblings, a file and a note, in English and Arabic, dark and light. Written into the
// build folder's "pictures" when the tests run from it. Every folder's install step runs first, as
// in main(), so the pane holds what its neighbours put in it (the wallet's card editor, the
// sharing rows and digit tiles, the logos).
#include "assembly/Assembled.h"
#include "detail/DetailFixture.h"
#include "support/Pictures.h"

#include "app/main/MainSeams.h"
#include "detail/DetailSeams.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>

// A namespace of this file's own: the suite's files may be compiled as one unit.
namespace detailpictures {

using namespace detailtest;

namespace {

void pictureAfterEntrance(QWidget* window, const QString& name)
{
    // The column's entrance plays out first.
    test::PictureOptions options;
    options.check = Pane::check();
    test::picture(window, name, options);
}

Table vault(bool arabic)
{
    Table t;
    const auto ar = [arabic](const char* en, const char* a) { return QString::fromUtf8(arabic ? a : en); };
    VaultEntry mail = login(ar("Mail & Calendar", "البريد والتقويم"), QStringLiteral("letmein"),
        QStringLiteral("https://mail.example.org"));
    mail.record.project = ar("Family admin", "شؤون العائلة");
    mail.record.notes = ar("Recovery phone is the old one.", "هاتف الاسترداد هو القديم.");
    mail.record.savedFrom = VaultSavedFrom(QStringLiteral("Firefox"), QStringLiteral("mail.example.org"), 790000000);
    mail.record.history = QList<VaultRecord::Past> {{QStringLiteral("old1"), 780000000}, {QStringLiteral("old2"), 770000000}};
    mail.record.fields.append(Field(QStringLiteral("One-time code"), QStringLiteral("JBSWY3DPEHPK3PXP"), true));
    VaultEntry card = item(Kind::card, ar("Everyday Visa", "فيزا اليومية"),
        {Field(QStringLiteral("Cardholder"), QStringLiteral("Sam Lee")),
            Field(QStringLiteral("Card number"), QStringLiteral("4111111111111111"), true),
            Field(QStringLiteral("Expires"), QStringLiteral("04/29")), Field(QStringLiteral("CVV"), QStringLiteral("123"), true)});
    QList<VaultCardUse> uses;
    const double now = VaultTime::now();
    const char* shops[] = {"books.example", "groceries.example", "music.example", "train.example"};
    for (int i = 0; i < 10; ++i) {
        VaultCardUse use(QString::fromLatin1(shops[i % 4]), QUuid::createUuid(), now - i * 86400.0 * 3);
        use.amount = QStringLiteral("%1.99").arg(9 + i);
        use.currency = QStringLiteral("GBP");
        uses.append(use);
    }
    uses[2].refused = true;
    uses[3].byHand = true;
    uses[3].note = ar("lunch", "غداء");
    card.record.uses = uses;
    VaultEntry key = apiKey(QStringLiteral("Anthropic production"), QStringLiteral("Shop"));
    VaultEntry key2 = apiKey(QStringLiteral("Stripe live"), QStringLiteral("Shop"), QStringLiteral("sk_live_abc"));
    VaultEntry key3 = apiKey(QStringLiteral("Mail relay"), QStringLiteral("Shop"), QStringLiteral("SG.abc"));
    VaultEntry file = item(Kind::file, ar("Tax return 2025.pdf", "الإقرار الضريبي 2025.pdf"));
    file.record.file = VaultRecord::FileInfo {QStringLiteral("tax-2025.pdf"), 2400000};
    VaultEntry note = item(Kind::note, ar("Wi-Fi at the cabin", "شبكة الكوخ"));
    note.record.notes = ar("The router is behind the bookshelf. Restart it twice if the light stays orange.",
        "الموجّه خلف رف الكتب. أعد تشغيله مرتين إن بقي الضوء برتقاليًا.");
    note.record.favourite = true;
    note.record.place = VaultRecord::Place::home;
    t.entries = {mail, card, key, key2, key3, file, note};
    t.findings = {{Problem::weak, {mail}}, {Problem::noTwoStep, {mail}}};
    VaultPerson mum;
    mum.id = QStringLiteral("mum");
    mum.email = QStringLiteral("mum@example.org");
    mum.agree = QByteArray(32, 'a');
    t.people[mail.id] = {mum};
    return t;
}

} // namespace

TEST(DetailPictures, FiveItemsInBothLanguagesAndLooks)
{
    test::assembled();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        const Table t = vault(arabic);
        for (const QNLook look : {QNLook::dark, QNLook::light}) {
            static VaultSession session {VaultSession::Hooks {}};
            // The pane's seams as the main view hands them on, with the test's own family.
            DetailSeams seams = detailSeams();
            if (!seams.logo)
                seams.logo = mainSeams().logo;
            seams.familyEmails = [] { return QStringList {QStringLiteral("mum@example.org")}; };
            seams.setFamily = [](VaultEntry e, bool) -> QCoro::Task<VaultEntry> { co_return e; };
            Pane p(session, t, seams);
            p.overTheWindowsGround();
            p.host.resize(int(DetailView::panelWidth), 1100);
            p.view->resize(int(DetailView::panelWidth), 1100);
            p.host.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            test::asMainWindow(&p.host, look);
            const QString suffix = QLatin1Char('-') + language + QLatin1Char('-')
                + (look == QNLook::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const QStringList names {QStringLiteral("login"), QStringLiteral("card"), QStringLiteral("key"),
                QStringLiteral("file"), QStringLiteral("note")};
            const QList<int> which {0, 1, 2, 5, 6};
            for (int i = 0; i < names.size(); ++i) {
                p.show(t.entries[which[i]]);
                if (i == 1)
                    p.view->toggle(QStringLiteral("Card number"));
                pictureAfterEntrance(&p.host, QStringLiteral("detail-") + names[i] + suffix);
            }
            p.view->show(std::nullopt);
            pictureAfterEntrance(&p.host, QStringLiteral("detail-none") + suffix);
        }
    }
    test::appLookForTesting(std::nullopt);
    VaultL::setArabicForTesting(std::nullopt);
}

// A title and a user name of 64 KB without a space, as an import may bring: the pane shows the
// start of each, wrapped within the pane and ended with an ellipsis, and the copy button gives the
// whole user name.
TEST(DetailPictures, AnUnbrokenTitleOf64KBWrapsAndEndsInAnEllipsis)
{
    test::assembled();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        QString run;
        while (run.size() < (64 << 10))
            run += arabic ? QStringLiteral("مرحبابالعالم") : QStringLiteral("Imported");
        Table t;
        VaultEntry entry = login(run);
        entry.record.fields[0].value = run;
        t.entries = {entry};
        for (const QNLook look : {QNLook::dark, QNLook::light}) {
            static VaultSession session {VaultSession::Hooks {}};
            Pane p(session, t, detailSeams());
            p.overTheWindowsGround();
            p.host.resize(int(DetailView::panelWidth), 1100);
            p.view->resize(int(DetailView::panelWidth), 1100);
            p.host.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            test::asMainWindow(&p.host, look);
            p.show(entry);
            const QString name = QStringLiteral("detail-long-title-") + (arabic ? QStringLiteral("ar") : QStringLiteral("en"))
                + QLatin1Char('-') + (look == QNLook::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            test::PictureOptions options;
            options.check = Pane::check();
            options.check.latin << QStringLiteral("re:(Imported)+.*");
            test::picture(&p.host, name, options);

            auto* title = p.find<QLabel>(QStringLiteral("detailTitle"));
            ASSERT_TRUE(title);
            EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
            EXPECT_LT(title->text().size(), run.size() / 10);
            // Within the pane from edge to edge, however the run falls.
            const QRect onPane(title->mapTo(&p.host, QPoint(0, 0)), title->size());
            EXPECT_GE(onPane.left(), 0);
            EXPECT_LE(onPane.right(), p.host.width());
            QWidget* row = p.find(QStringLiteral("field:Username"));
            ASSERT_TRUE(row);
            auto* copy = row->findChild<QAbstractButton*>(QStringLiteral("copy"));
            ASSERT_TRUE(copy);
            copy->click();
            EXPECT_TRUE(QApplication::clipboard()->text() == run);
        }
    }
    test::appLookForTesting(std::nullopt);
    VaultL::setArabicForTesting(std::nullopt);
}

} // namespace detailpictures
