// The password check sheet (strength, reuse in the vault, known leaks through the test store's
// range route) and the save-login sheet.
#include "EditorFixture.h"

#include "app/views/SymbolView.h"
#include "app/views/WrapLabel.h"
#include "core/logins/VaultSaveLogin.h"
#include "detail/PasswordCheckSheet.h"
#include "detail/SaveLoginSheet.h"
#include "health/HaveIBeenPwned.h"
#include "health/VaultHealth.h"
#include "health/VaultLeaks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace editortest;
using Kind = VaultRecord::Kind;

namespace {

// Only the password field is marked secret. The site is a free argument because the reuse check
// compares sites as well as passwords.
VaultRecord loginAt(const QString& title, const QString& site, const QString& password)
{
    return VaultRecord(Kind::login, title,
        QList<VaultRecord::Field> {{"Website", site, false}, {"Password", password, true}}, QString(), std::nullopt);
}

// Reads the colour the row's icon really carries, which is a plain QColor. The expectations name a
// QNColor, so they go through resolved() before the two are compared.
QColor tintOf(const PasswordCheckSheet::Row& row)
{
    return row.icon->tint();
}

// A QNColor has a value only for a given look, so the expected colour is resolved with the look in
// force on the sheet under test rather than a fixed one.
QColor resolved(const QNColor& color, const QWidget* view)
{
    return color.resolve(QN::effectiveLook(view));
}

// The test store's range route as the sheet's look-up; only 5 hex digits travel.
struct RangeFromStore {
    // The member initialiser runs before the constructor body, so this holds the earlier fetch by
    // the time the body overwrites it.
    VaultHealth::RangeFetch before = PasswordCheckSheet::fetch();
    explicit RangeFromStore(const test::TestStore& store)
    {
        const QUrl url = store.url();
        // The URL is captured by value, so the stored function holds no reference to the store. It
        // still needs the store's server running when it is called.
        PasswordCheckSheet::fetch() = [url](QString prefix) {
            return HaveIBeenPwned::range(std::move(prefix), HaveIBeenPwned::Service {url, 2000});
        };
    }
    // Restoring in the destructor also covers a test that leaves early through an ASSERT.
    // Otherwise later tests would inherit a fetch aimed at a store that has gone.
    ~RangeFromStore() { PasswordCheckSheet::fetch() = before; }
};

} // namespace

using PasswordCheck = English;

// Pins the exact wording, since other tests build their expected rows from these same functions
// and would not notice a change of text.
TEST_F(PasswordCheck, StrengthTexts)
{
    struct Case {
        int strength;
        bool weak;
        const char* text;
    };
    // The weak flag goes with strengths 1 and 0 here. Those two share the advice to make a new
    // password and differ in the first word, so an empty password is told apart from a weak one.
    const QList<Case> cases {
        {4, false, "Strong: long and varied."},
        {3, false, "Good: longer is stronger. 20 characters made by Rariv is best."},
        {2, false, "Fair: longer is stronger. 20 characters made by Rariv is best."},
        {1, true, "Weak: short or common, easy to guess. Make one with Rariv instead."},
        {0, true, "Empty: short or common, easy to guess. Make one with Rariv instead."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordCheckSheet::strengthText(c.strength, c.weak), QString::fromUtf8(c.text));
    EXPECT_EQ(PasswordCheckSheet::reuseText({}), QStringLiteral("Not used on any other login in your Rariv."));
    // Each title sits between U+2068 and U+2069, the Unicode isolate marks, so a right-to-left
    // title cannot reorder the sentence around it. The comma between titles stays outside the
    // marks.
    EXPECT_EQ(PasswordCheckSheet::reuseText({"Bank", "Mail"}),
        QStringLiteral("Also used on \u2068Bank\u2069, \u2068Mail\u2069. Give each site its own password."));
}

TEST_F(PasswordCheck, RowsAgainstTheStore)
{
    Opened vault(QStringLiteral("check@example.org"));
    const QString shared = QStringLiteral("shared-Password-2026!");
    // The entry is kept because its id tells the sheet which login is being edited. Of the five
    // logins added, four share this password, yet the reuse row should name just one title.
    const VaultEntry self = vault.add(loginAt("Self", "https://mine.example.com", shared));
    vault.add(loginAt("Same site", "https://login.mine.example.com", shared));
    vault.add(loginAt("Forum", "https://forum.example.org", shared));
    vault.add(loginAt("Forum", "https://forum2.example.org", shared));
    vault.add(loginAt("Other", "https://other.example.net", QStringLiteral("different")));

    const QString leaked = QStringLiteral("Leaked-But-Long-Enough-99");
    const QString broken = QStringLiteral("Answers-500-Long-Enough-99");
    // The store is given the full SHA-1 with its count, but the fault is keyed by the first five
    // hex digits, because a prefix is what the route receives.
    const QJsonObject hashes {{VaultHealth::sha1(leaked), 12}};
    const QJsonObject faults {{VaultHealth::sha1(broken).left(5), QJsonObject {{"status", 500}}}};
    // An ASSERT, because without these hashes and faults the leak rows further down would be
    // checked against the wrong answers.
    ASSERT_EQ(vault.store.post("/test/range", QJsonDocument(QJsonObject {{"hashes", hashes}, {"faults", faults}})
                                                 .toJson())
                  .status,
        200);
    // Must exist before any sheet runs. Being declared after the vault, it is destroyed first, so
    // the fetch is put back while the store is still there.
    RangeFromStore range(vault.store);

    // Reuse: not the edited item, not a login of the same site, each title once.
    PasswordCheckSheet sheet(*vault.session);
    // Read before run(), so this is the placeholder a user sees until the answers arrive.
    EXPECT_EQ(sheet.strengthRow().answer->text(), QStringLiteral("Checking"));
    // Run to its end before the rows are read. The id rules out "Self", and the site rules out
    // "Same site", since login.mine.example.com belongs with mine.example.com.
    test::runTask(sheet.run(shared, self.id, QStringLiteral("https://mine.example.com")));
    // "Other" has a different password, and the two "Forum" logins collapse into one title, so the
    // list passed here has a single entry.
    EXPECT_EQ(sheet.reuseRow().answer->text(), PasswordCheckSheet::reuseText({"Forum"}));
    EXPECT_EQ(tintOf(sheet.reuseRow()), resolved(QN::warn(), &sheet));
    // The shared password's hash was not given to the store, so reuse warns while the leak row
    // stays fine: the rows are judged separately.
    EXPECT_EQ(sheet.leakRow().answer->text(), QStringLiteral("Not found in known leaks."));
    EXPECT_EQ(tintOf(sheet.leakRow()), resolved(QN::ok(), &sheet));

    struct Case {
        QString password;
        QString strength;
        QNColor strengthTint;
        QString leak;
        QNColor leakTint;
    };
    // The three cases give a hit, a failed look-up and a miss. A failure takes the neutral text
    // colour, neither ok nor warn, so it cannot be mistaken for a result. "password" counts as not
    // leaked because the store was never given its hash, while its strength row still warns.
    const QList<Case> cases {
        {leaked, PasswordCheckSheet::strengthText(4, false), QN::ok(),
            QStringLiteral("Found in a known leak. Change it now, on every site that uses it."), QN::warn()},
        {broken, PasswordCheckSheet::strengthText(4, false), QN::ok(),
            QStringLiteral("Couldn't reach the leak check. Try again when you're online."), QN::text2()},
        {QStringLiteral("password"), PasswordCheckSheet::strengthText(VaultHealth::strength("password"), true),
            QN::warn(), QStringLiteral("Not found in known leaks."), QN::ok()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // A new sheet for each case, so no row can keep the text or tint of the case before.
        PasswordCheckSheet each(*vault.session);
        // With no id and no site nothing is left out of the reuse search. The row still reports no
        // reuse, because none of these passwords is in the vault.
        test::runTask(each.run(c.password, std::nullopt, std::nullopt));
        EXPECT_EQ(each.strengthRow().answer->text(), c.strength);
        EXPECT_EQ(tintOf(each.strengthRow()), resolved(c.strengthTint, &each));
        EXPECT_EQ(each.reuseRow().answer->text(), PasswordCheckSheet::reuseText({}));
        EXPECT_EQ(tintOf(each.reuseRow()), resolved(QN::ok(), &each));
        EXPECT_EQ(each.leakRow().answer->text(), c.leak);
        EXPECT_EQ(tintOf(each.leakRow()), resolved(c.leakTint, &each));
    }

    // What reached the range route: prefixes only.
    const QJsonObject log = vault.store.get("/test/range/log").json();
    // The log is read after all the runs, so it covers the first sheet as well as the cases.
    for (const QJsonValue& request : log["requests"].toArray()) {
        for (const QString& pw : {shared, leaked, broken}) {
            EXPECT_FALSE(request.toString().contains(pw));
            // A SHA-1 is 40 hex digits, so mid(5) is the 35 that must stay on this machine. The
            // comparison ignores case because hex may be written either way.
            EXPECT_FALSE(request.toString().contains(VaultHealth::sha1(pw).mid(5), Qt::CaseInsensitive));
        }
    }
}

// Leaves fetch() as it is and redirects the service beneath it, so the sheet's own look-up path is
// the one tested. A request that went out would end in the "Couldn't reach" text, which makes the
// final text proof that none did.
TEST_F(PasswordCheck, OffScreenStaysOffTheNetwork)
{
    OffScreen::setOn(true);
    // A copy of the shared setting, put back after the run so that later tests do not inherit the
    // dead address.
    const HaveIBeenPwned::Service before = HaveIBeenPwned::service();
    // Nothing answers here: a look-up that went out would fail.
    HaveIBeenPwned::service() = HaveIBeenPwned::Service {QUrl(QStringLiteral("http://127.0.0.1:9")), 500};
    PasswordCheckSheet sheet(closedSession());
    test::runTask(sheet.run(QStringLiteral("anything-at-all"), std::nullopt, std::nullopt));
    HaveIBeenPwned::service() = before;
    OffScreen::setOn(false);
    EXPECT_EQ(sheet.leakRow().answer->text(), QStringLiteral("Not found in known leaks."));
}

using SaveLogin = English;

// Drives the sheet without showing it. reading() returns either a refusal or a record, and the
// number passed to it ends up in the record's savedFrom.
TEST_F(SaveLogin, FormAndRecord)
{
    // Focus: the user name when none is given, else the password.
    SaveLoginSheet app(QStringLiteral("Slack"), true, QString(), QStringLiteral("Slack"), closedSession());
    // focusWidget() reports the child that last asked for focus, so this works although the sheet
    // is never shown.
    EXPECT_EQ(app.focusWidget(), app.userField());
    EXPECT_EQ(app.nameField()->text(), QStringLiteral("Slack"));
    EXPECT_EQ(app.siteField()->placeholderText(), QStringLiteral("The app"));
    SaveLoginSheet site(QStringLiteral("https://www.github.com/login"), false, QStringLiteral("me"),
        QStringLiteral("Firefox"), closedSession());
    EXPECT_EQ(site.focusWidget(), site.passwordField());
    EXPECT_EQ(site.nameField()->text(),
        VaultSaveLogin::record(QStringLiteral("github.com"), {}, {}, {}, 0).title);
    EXPECT_EQ(site.passwordField()->echoMode(), QLineEdit::Password);

    // Refusals, in order.
    EXPECT_EQ(site.reading(0).refusal, QStringLiteral("Type or paste the password first."));
    // Checking an empty password stops with a message of its own, worded differently from the
    // refusal to save.
    site.checkPassword();
    EXPECT_EQ(site.message()->text(), QStringLiteral("Type or make a password first."));
    site.passwordField()->setText(QStringLiteral(" secret "));
    // Blanks alone count as no site. The password is filled in by now, so the reading gets past
    // the first refusal and reaches this one.
    site.siteField()->setText(QStringLiteral("  "));
    EXPECT_EQ(site.reading(0).refusal, QStringLiteral("Say which website or app it's for."));

    // A website with a host: the saved-login record, the password exactly, the typed name winning.
    site.siteField()->setText(QStringLiteral(" https://www.github.com/login "));
    site.userField()->setText(QStringLiteral(" me "));
    site.nameField()->setText(QStringLiteral(" Work code "));
    const std::optional<VaultRecord> web = site.reading(100).record;
    ASSERT_TRUE(web);
    // Comparing whole records also catches a difference in fields this test does not name. Site,
    // user name and typed name lose their outer spaces, while " secret " keeps them, as spaces may
    // be part of a password.
    VaultRecord expected
        = VaultSaveLogin::record(QStringLiteral("github.com"), "me", " secret ", QStringLiteral("Firefox"), 100);
    expected.title = QStringLiteral("Work code");
    EXPECT_EQ(*web, expected);
    site.nameField()->clear();
    // With the name cleared, the title falls back to the suggested one. Only titles are compared,
    // so the password "x" plays no part.
    EXPECT_EQ(site.reading(100).record->title, VaultSaveLogin::record("github.com", "me", "x", "Firefox", 100).title);

    // A site text without a host is saved as an app would be.
    site.siteField()->setText(QStringLiteral("My router"));
    const VaultRecord hostless = *site.reading(100).record;
    EXPECT_EQ(hostless.title, QStringLiteral("My router"));
    // The Website field stays but is empty, as "My router" is no address. That text becomes the
    // title and the savedFrom entry instead.
    EXPECT_EQ(hostless.fields,
        (QList<VaultRecord::Field> {{"Website", "", false}, {"Username", "me", false}, {"Password", " secret ", true}}));
    EXPECT_EQ(hostless.savedFrom, VaultSavedFrom(QStringLiteral("Firefox"), QStringLiteral("My router"), 100));
}

TEST_F(SaveLogin, ReturnSavesEscapeCancels)
{
    // Held through a QPointer because the sheet may be destroyed while events run. The pointer
    // then turns null and the delete at the end does nothing.
    auto* sheet = new SaveLoginSheet(
        QStringLiteral("example.com"), false, QString(), QStringLiteral("Firefox"), closedSession());
    QPointer<SaveLoginSheet> alive(sheet);
    sheet->show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes to the user name field, so Return has to work from there and not just from the
    // password. With no password typed, the attempt to save ends in the refusal checked below.
    QApplication::sendEvent(sheet->userField(), &enter);
    settle();
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("Type or paste the password first."));
    EXPECT_EQ(sheet->escapeButton()->text(), QStringLiteral("Cancel"));
    delete alive.data();
}

TEST_F(SaveLogin, AlwaysANewItem)
{
    Opened vault(QStringLiteral("savelogin@example.org"));
    // Same site and user name as the two saves that follow, so an update in place would be
    // possible. The test requires new items instead.
    const VaultEntry before = vault.add(VaultSaveLogin::record("example.com", "me", "old", "Firefox", 0));
    for (int i = 0; i < 2; ++i) {
        auto* sheet = new SaveLoginSheet(
            QStringLiteral("example.com"), false, QStringLiteral("me"), QStringLiteral("Firefox"), *vault.session);
        sheet->passwordField()->setText(QStringLiteral("  new pass  "));
        EXPECT_TRUE(test::runTask(sheet->saveNow()));
        // A successful save also empties the field, so the password does not linger in the sheet.
        EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
        delete sheet;
    }
    // All the items carry the suggested title for example.com, so one search finds the first item
    // and both saves: 1 + 2 = 3.
    const QList<VaultEntry> all = vault.titled(before.record.title);
    ASSERT_EQ(all.size(), 3);
    int exact = 0;
    // Each comparison adds 0 or 1. The first item still holds "old" and adds 0, so a total of 2
    // shows that it was left alone and that both saves kept the outer spaces.
    for (const VaultEntry& e : all)
        exact += e.record.value(QStringLiteral("Password")) == QStringLiteral("  new pass  ");
    EXPECT_EQ(exact, 2);
}
