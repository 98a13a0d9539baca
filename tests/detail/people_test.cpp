// The book of people against an open account (trimming, names kept, the cap, the seeded people,
// one book per account, the demo's own file), the picker's suggestions, and the share sheet's
// look-up scheduling.
#include "DetailFixture.h"
#include "EditorFixture.h"
#include "support/Accounts.h"
#include "design/controls/QNButton.h"

#include "app/launch/AppConfig.h"
#include "detail/PeopleBook.h"
#include "detail/PeoplePicker.h"
#include "detail/ShareSheet.h"
#include "platform/crypto/Hash.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

using namespace detailtest;
using editortest::Opened;
using editortest::closedSession;
using Person = PeopleBook::Person;

namespace {

QStringList emails(const QList<Person>& people)
{
    QStringList out;
    for (const Person& p : people)
        out.append(p.email);
    return out;
}

} // namespace

using PeopleBookTest = English;

TEST_F(PeopleBookTest, RememberTrimsKeepsNamesAndCaps)
{
    Opened vault(QStringLiteral("ada@example.org"));
    VaultSession& s = *vault.session;
    // An address without "@" writes nothing, and so does a locked vault.
    PeopleBook::remember(s, QStringLiteral("bob.example.org"), QStringLiteral("Bob"));
    ASSERT_TRUE(PeopleBook::file(s));
    EXPECT_FALSE(QFile::exists(*PeopleBook::file(s)));

    struct Step {
        const char* email;
        const char* name;
        const char* known; // the name the book then holds for bob@example.org
    };
    const Step steps[] = {
        {"  Bob@Example.ORG\t", " Bob ", "Bob"},
        {"bob@example.org", "", "Bob"}, // an empty name keeps the old one
        {"BOB@example.org", "Robert", "Robert"}, // a new name replaces it
    };
    for (const Step& step : steps) {
        PeopleBook::remember(s, QString::fromUtf8(step.email), QString::fromUtf8(step.name));
        EXPECT_EQ(PeopleBook::name(s, QStringLiteral("bOb@example.org")), QString::fromUtf8(step.known)) << step.email;
    }
    EXPECT_EQ(emails(PeopleBook::all(s)), QStringList {QStringLiteral("bob@example.org")});
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(*PeopleBook::file(s)).permissions() & others, QFileDevice::Permissions()) << "mode 0600";

    // The 201st person pushes out the least recently used.
    for (int i = 0; i < PeopleBook::most; ++i)
        PeopleBook::remember(s, QStringLiteral("p%1@example.org").arg(i));
    const QList<Person> all = PeopleBook::all(s);
    EXPECT_EQ(all.size(), PeopleBook::most);
    EXPECT_FALSE(emails(all).contains(QStringLiteral("bob@example.org")));
    EXPECT_EQ(all.first().email, QStringLiteral("p199@example.org"));

    // Locked: nothing is read or written.
    const QByteArray before = [&] {
        QFile f(*PeopleBook::file(s));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString path = *PeopleBook::file(s);
    s.lock();
    EXPECT_FALSE(PeopleBook::file(s));
    PeopleBook::remember(s, QStringLiteral("late@example.org"), QStringLiteral("Late"));
    EXPECT_TRUE(PeopleBook::all(s).isEmpty());
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(PeopleBookTest, SeededPeopleSortLastAndEachAccountKeepsItsOwnBook)
{
    Opened ada(QStringLiteral("ada@example.org"));
    const QString adaFile = *PeopleBook::file(*ada.session);
    EXPECT_EQ(QFileInfo(adaFile).fileName(),
        QStringLiteral("people-") + QString::fromLatin1(Crypto::sha256(ada.session->account()->id().toUtf8()).toHex())
            + QStringLiteral(".locked"));

    auto bob = sessiontest::signUp(ada.store, QStringLiteral("bob@example.org"));
    const VaultEntry mail = ada.add(test::titledLogin(QStringLiteral("Mail")));
    test::runTask(ada.session->account()->share(mail, test::runTask(ada.session->account()->findPerson(QStringLiteral("Bob@example.org")))));
    test::runTask(ada.session->refresh());
    PeopleBook::remember(*ada.session, QStringLiteral("cy@example.org"), QStringLiteral("Cy"));
    const QList<Person> all = PeopleBook::all(*ada.session);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].email, QStringLiteral("cy@example.org"));
    EXPECT_EQ(all[1], (Person {QString(), QStringLiteral("bob@example.org"), PeopleBook::never}));
    EXPECT_FALSE(PeopleBook::name(*ada.session, QStringLiteral("bob@example.org"))) << "seeded people have no name";

    // Another account on this computer gets a book of its own; the first one's stays.
    VaultSession other {VaultSession::Hooks {}};
    other.open(bob);
    EXPECT_NE(*PeopleBook::file(other), adaFile);
    PeopleBook::remember(other, QStringLiteral("dee@example.org"), QStringLiteral("Dee"));
    EXPECT_EQ(emails(PeopleBook::all(other)), QStringList {QStringLiteral("dee@example.org")});
    EXPECT_EQ(PeopleBook::name(*ada.session, QStringLiteral("cy@example.org")), QStringLiteral("Cy"));

    // A demonstration run keeps its own file.
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo"), QStringLiteral("--server"), ada.store.url().toString()});
    EXPECT_TRUE(QFileInfo(*PeopleBook::file(*ada.session)).fileName().startsWith(QStringLiteral("people-demo-")));
    EXPECT_FALSE(PeopleBook::name(*ada.session, QStringLiteral("cy@example.org")));
}

TEST(PeoplePickerTest, Suggestions)
{
    const auto person = [](const char* name, const char* email, double used) {
        return Person {QString::fromUtf8(name), QString::fromUtf8(email), used};
    };
    const QList<Person> book {person("Bob Stone", "bob@example.org", 50), person("", "ann@work.example", 40),
        person("Cy", "cy@example.org", 30), person("Dee", "dee@example.org", 20), person("Eve", "eve@example.org", 10),
        person("", "seen@example.org", PeopleBook::never)};
    const struct {
        const char* typed;
        QStringList want;
    } cases[] = {
        {"", {"bob@example.org", "ann@work.example", "cy@example.org", "dee@example.org"}},
        {"STONE", {"bob@example.org"}}, // by name, any case
        {"work", {"ann@work.example"}}, // by address
        {" cy", {}}, // a leading space matches only text holding it
        {"cy@example.org", {}}, // the full address: that person's chip goes
        {"nobody", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emails(PeoplePicker::suggestions(book, QString::fromUtf8(c.typed))), c.want) << c.typed;
    // A chip's title is a button text: an "&" in a name is doubled there and reads as one.
    EXPECT_EQ(QNType::shownTitle(QStringLiteral("Sam && Kim")), QStringLiteral("Sam & Kim"));
    EXPECT_EQ(QNType::shownTitle(QStringLiteral("&Save & go")), QStringLiteral("Save  go"));
}

using ShareLookup = English;

TEST_F(ShareLookup, OnlyTheLatestEditOfAnAddressIsLookedUp)
{
    ShareSheet sheet(detailtest::login(QStringLiteral("Mail")), closedSession());
    QLineEdit* field = sheet.picker()->field();
    const struct {
        const char* typed;
        bool scheduled;
    } steps[] = {
        {"bob", false},
        {"bob@", false},
        {"bob@example", false}, // a domain without a dot
        {"bob@example.", true}, // the first dot after "@"
        {"bob@example.o", true},
    };
    for (const auto& step : steps) {
        field->clear();
        editortest::type(field, QString::fromUtf8(step.typed));
        EXPECT_EQ(sheet.lookupTimer().isActive(), step.scheduled) << step.typed;
        EXPECT_EQ(sheet.lookupTimer().interval(), ShareSheet::lookupWaitMs);
    }
    EXPECT_TRUE(ShareSheet::looksLikeAddress(QStringLiteral("a.b@"))) << "empty pieces are dropped";
    EXPECT_FALSE(ShareSheet::looksLikeAddress(QStringLiteral("a.b")));
    // Text set in code schedules nothing; cleared text drops what was pending.
    sheet.fireLookup();
    field->setText(QStringLiteral("cy@example.org"));
    EXPECT_FALSE(sheet.lookupTimer().isActive());
    // The vault is locked: the look-up says so and nothing is found.
    editortest::type(field, QStringLiteral("m"));
    sheet.fireLookup();
    editortest::settle(50);
    EXPECT_EQ(sheet.message()->text(), QStringLiteral("Your Rariv is locked."));
    EXPECT_FALSE(sheet.mainButton()->isEnabled());
}

TEST_F(ShareLookup, AStaleAnswerIsDroppedAndReturnShares)
{
    Opened vault(QStringLiteral("ada@example.org"));
    auto bob = sessiontest::signUp(vault.store, QStringLiteral("bob@example.org"));
    const VaultEntry mail = vault.add(test::titledLogin(QStringLiteral("Mail")));
    QWidget over;
    over.resize(900, 700);
    over.show();
    QPointer<ShareSheet> sheet = ShareSheet::present(mail, &over, *vault.session);
    QLineEdit* field = sheet->picker()->field();
    field->setText(QStringLiteral("bob@example.org"));
    QCoro::Task<void> pending = sheet->find();
    field->setText(QStringLiteral("bob@example.org "));
    field->setText(QStringLiteral("bo"));
    test::runTask(std::move(pending));
    EXPECT_FALSE(sheet->person()) << "the answer was for an address no longer in the field";
    EXPECT_TRUE(sheet->found()->findChildren<QWidget*>(QStringLiteral("safetyCard")).isEmpty());

    field->setText(QStringLiteral("bob@example.org"));
    test::runTask(sheet->find());
    ASSERT_TRUE(sheet->person());
    EXPECT_TRUE(sheet->mainButton()->isDefault()) << "Return presses Share";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_FALSE(sheet && sheet->mainButton()->isEnabled()) << "disabled while sharing";
    ASSERT_TRUE(test::waitFor([&] { return !sheet; }));
    bool seen = false;
    for (const VaultEntry& e : test::runTask(bob->shares()).incoming)
        seen = seen || e.id == mail.id;
    EXPECT_TRUE(seen);
}
