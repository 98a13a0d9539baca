// The item editor as a person meets it: the form of every kind, the live checks as typed, the
// password buttons, and saving against the real test store.
#include "EditorFixture.h"

#include "app/views/WrapLabel.h"
#include "core/banks/VaultBanks.h"
#include "core/records/VaultTemplate.h"
#include "detail/ItemEditor.h"
#include "design/controls/QNButton.h"
#include "detail/PasswordCheckSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

using namespace editortest;
using Kind = VaultRecord::Kind;

namespace {

// Builds editor sheets directly, without presenting them, and reads their widgets back. The form
// tests use a closed session and compare headings, hints, labels and check lines; the saving tests
// open a vault, run saveNow to its end and then look the item up by title. A sheet gets a record
// to show and, when the item is already stored, its entry as well; that second argument is what
// turns a new form into an edit. A FormCase is one row of the table of expected forms, with its
// labels in the order the sheet must list them.
struct FormCase {
    Kind kind;
    QString heading;
    QString placeholder;
    QStringList labels; // secret ones end in "*"
    bool statements;
};

// Returns the labels in form order with a star on secret ones, and on the way checks that exactly
// the secret inputs hide their text. Every test that compares labels therefore checks the masking
// too.
QStringList shownLabels(const EditorSheet& sheet)
{
    QStringList out;
    for (const EditorSheet::Input& each : sheet.fields()) {
        EXPECT_EQ(each.input->echoMode() == QLineEdit::Password, each.secret) << each.label.toStdString();
        out.append(each.label + (each.secret ? QStringLiteral("*") : QString()));
    }
    return out;
}

// Makes a sheet with an empty Done callback, for tests that don't need to hear about a save. Tests
// that do need it build the EditorSheet themselves.
std::unique_ptr<EditorSheet> editor(const VaultRecord& record, std::optional<VaultEntry> existing = std::nullopt,
    VaultSession& session = closedSession())
{
    return std::make_unique<EditorSheet>(record, std::move(existing), EditorSheet::Done {}, session);
}

} // namespace

using EditorForm = English;

TEST_F(EditorForm, EveryKind)
{
    const QList<FormCase> cases {
        {Kind::login, "New password", "For example, Online banking",
            {"Website", "Username", "Password*", "One-time code*"}, true},
        {Kind::card, "New bank card", "For example, Everyday debit card",
            {"Name on card", "Card number*", "Expires", "Security code*", "PIN*"}, false},
        {Kind::bank, "New bank account", "For example, Joint account",
            {"Bank", "Account name", "Account number*", "Sort code or routing", "IBAN*", "Online banking PIN*"}, false},
        {Kind::code, "New pin or code", "For example, Alarm code", {"For", "Code*"}, false},
        {Kind::secret, "New api key", "For example, STRIPE_SECRET_KEY", {"Service", "Name", "Value*", "Environment"},
            false},
        {Kind::identity, "New id document", "For example, My passport",
            {"Type", "Full name", "Number*", "Issued by", "Expires"}, true},
        {Kind::wifi, "New wi-fi network", "For example, Home Wi-Fi", {"Network name", "Password*", "Security"}, false},
        {Kind::ssh, "New ssh key", "For example, Production server",
            {"Host", "Public key", "Private key*", "Passphrase*"}, false},
        {Kind::crypto, "New crypto wallet", "For example, Ledger", {"Wallet", "Address", "Recovery phrase*", "PIN*"},
            false},
        {Kind::licence, "New software licence", "For example, Final Cut Pro",
            {"App", "Licensed to", "Licence key*", "Bought from"}, false},
        {Kind::recovery, "New recovery codes", "For example, Google backup codes", {"For", "Codes*"}, false},
        {Kind::note, "New secure note", "Name", {}, false},
        {Kind::file, "New file", "Name", {}, false},
        {Kind::membership, "New membership", "For example, Emirates Skywards",
            {"Programme", "Member", "Number", "Tier", "Website"}, false},
        {Kind::appData, "New app data", "Name", {}, false},
    };
    // An empty name makes the sheet fall back to the heading of its kind, such as "New password";
    // a named record would show its own name there, as the templates test expects.
    for (const FormCase& c : cases) {
        SCOPED_TRACE(VaultRecord::name(c.kind).toStdString());
        const auto sheet = editor(VaultRecord(c.kind, QString()));
        EXPECT_EQ(sheet->heading(), c.heading);
        EXPECT_EQ(sheet->titleField()->placeholderText(), c.placeholder);
        EXPECT_EQ(shownLabels(*sheet), c.labels);
        EXPECT_EQ(sheet->statementsBox() != nullptr, c.statements);
        // A secure note has no fields of its own, so its text box is the main input and gets 160
        // instead of 70.
        EXPECT_EQ(sheet->notes()->height(), c.kind == Kind::note ? 160 : 70);
        EXPECT_EQ(sheet->escapeButton()->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(sheet->checkLine()->isHidden());
        // Every input shows its label as its hint, but the code setup says what goes in.
        for (const EditorSheet::Input& each : sheet->fields())
            EXPECT_EQ(each.input->placeholderText(),
                each.label == QStringLiteral("One-time code") ? QStringLiteral("Setup key or otpauth:// link (optional)")
                                                               : each.label);
    }
    // Starter values and the name field's focus.
    const auto wifi = editor(VaultRecord(Kind::wifi, QString()));
    // This is real text and not a hint, so it would be saved if the person leaves it alone.
    EXPECT_EQ(wifi->input(QStringLiteral("Security"))->text(), QStringLiteral("WPA2/WPA3"));
    EXPECT_EQ(wifi->focusWidget(), wifi->titleField());
}

TEST_F(EditorForm, ButtonsBesidePasswordsOnly)
{
    for (const Kind kind : {Kind::login, Kind::wifi, Kind::code}) {
        const auto sheet = editor(VaultRecord(kind, QString()));
        // Counts the icon buttons around each input, found through the input's parent. A login
        // must come to 2 although it has four inputs, two of them secret, so the one-time code
        // adds none. The count also relies on each input having a parent of its own: with a shared
        // one the same buttons would be counted once per input.
        int beside = 0;
        for (const EditorSheet::Input& each : sheet->fields())
            beside += each.input->parentWidget()->findChildren<QNIconButton*>().size();
        // The Code field is secret as well, yet gets no buttons: being masked is not enough to
        // earn them.
        EXPECT_EQ(beside, kind == Kind::code ? 0 : 2);
    }
}

TEST_F(EditorForm, TemplatesEditsAndProjects)
{
    for (const auto& [place, ending] : {std::pair {VaultRecord::Place::home, QStringLiteral(" at the flat")},
             std::pair {VaultRecord::Place::office, QStringLiteral(" at the studio")}}) {
        // A record with a name and a place but no stored entry stands for a template. Its name
        // becomes both heading and title, and the hint is built from the name and the place,
        // giving "For example, Wi-Fi at the flat" for home.
        VaultRecord made(Kind::wifi, QStringLiteral("Wi-Fi"));
        made.place = place;
        const auto fresh = editor(made);
        EXPECT_EQ(fresh->heading(), QStringLiteral("Wi-Fi"));
        EXPECT_EQ(fresh->titleField()->text(), QStringLiteral("Wi-Fi"));
        EXPECT_EQ(fresh->titleField()->placeholderText(), QStringLiteral("For example, Wi-Fi") + ending);
        // Once stored, it is edited like any other item.
        VaultEntry stored;
        stored.record = made;
        // The same record with an entry beside it: the heading turns to "Edit" and the hint
        // returns to the general one for the kind, without the place.
        const auto edit = editor(made, stored);
        EXPECT_EQ(edit->heading(), QStringLiteral("Edit"));
        EXPECT_EQ(edit->titleField()->placeholderText(), QStringLiteral("For example, Home Wi-Fi"));
    }
    // An edited item shows the fields it has, whatever they are, and its statements.
    VaultRecord odd(Kind::login, QStringLiteral("Odd"), QList<VaultRecord::Field> {{"Colour", "Blue", false}},
        QStringLiteral("notes"), std::nullopt);
    odd.statements = VaultRecord::StatementUse {QStringLiteral("HSBC")};
    odd.project = QStringLiteral("Home");
    // An empty entry is enough to make this an edit, since only its presence counts here.
    const auto sheet = editor(odd, VaultEntry {});
    // The usual login fields are not added to the one the record has, except the one-time code,
    // which a login is offered even when its record lacks it.
    EXPECT_EQ(shownLabels(*sheet), (QStringList {"Colour", "One-time code*"}));
    EXPECT_TRUE(sheet->statementsBox()->isChecked());
    EXPECT_EQ(sheet->statementsBank()->text(), QStringLiteral("HSBC"));
    EXPECT_EQ(sheet->project()->currentText(), QStringLiteral("Home"));
    EXPECT_EQ(sheet->notes()->toPlainText(), QStringLiteral("notes"));

    QList<VaultEntry> entries;
    // Work comes twice and once before Home, and one name is empty, so the expected list shows
    // that duplicates and blanks are dropped and the rest is sorted.
    for (const char* project : {"Work", "", "Home", "Work"}) {
        VaultEntry e;
        e.record.project = QString::fromUtf8(project);
        entries.append(e);
    }
    entries.append(VaultEntry {});
    EXPECT_EQ(EditorSheet::projects(entries), (QStringList {"Home", "Work"}));
    EXPECT_TRUE(EditorSheet::projects({}).isEmpty());
}

TEST_F(EditorForm, LiveChecksAsTyped)
{
    const auto bank = editor(VaultRecord(Kind::bank, QString()));
    QLineEdit* iban = bank->input(QStringLiteral("IBAN"));
    // Filled in before the IBAN, with a number other than the 31926819 the IBAN contains, to show
    // that the check fills empty fields only and leaves what the person typed.
    bank->input(QStringLiteral("Account number"))->setText(QStringLiteral("12345678"));
    // These are 21 of the 22 characters of a British IBAN. While it is incomplete the line must
    // stay hidden, so nobody is warned in the middle of typing.
    type(iban, QStringLiteral("GB29NWBK6016133192681"));
    EXPECT_TRUE(bank->checkLine()->isHidden());
    // The last character completes the IBAN, which is then grouped in fours and reported. In GB29
    // NWBK 601613 31926819 the six digits after the bank letters are the sort code, written into
    // its empty field as 60-16-13.
    type(iban, QStringLiteral("9"));
    EXPECT_EQ(iban->text(), QStringLiteral("GB29 NWBK 6016 1331 9268 19"));
    EXPECT_FALSE(bank->checkLine()->isHidden());
    EXPECT_TRUE(bank->checkLine()->text().startsWith(QStringLiteral("IBAN checked")));
    EXPECT_EQ(bank->checkLine()->color(), QN::okText());
    EXPECT_EQ(bank->input(QStringLiteral("Sort code or routing"))->text(), QStringLiteral("60-16-13"));
    EXPECT_EQ(bank->input(QStringLiteral("Account number"))->text(), QStringLiteral("12345678"));

    // A wrong digit shows only when the field is left early, in the warning colour.
    iban->setText(QStringLiteral("GB28NWBK601613"));
    // Setting text from code does not emit editingFinished, so the test emits it to stand for
    // leaving the field.
    emit iban->editingFinished();
    EXPECT_EQ(bank->checkLine()->color(), QN::warnText());
    EXPECT_FALSE(bank->checkLine()->isHidden());
    // An empty field is not a mistake: leaving it must take the earlier warning away.
    iban->clear();
    emit iban->editingFinished();
    EXPECT_TRUE(bank->checkLine()->isHidden());

    // Other fields do not report.
    const auto card = editor(VaultRecord(Kind::card, QString()));
    // A valid card number in the wrong field, so the silence comes from the field and not from the
    // digits.
    type(card->input(QStringLiteral("Name on card")), QStringLiteral("4111111111111111"));
    EXPECT_TRUE(card->checkLine()->isHidden());
    type(card->input(QStringLiteral("Card number")), QStringLiteral("4111111111111111"));
    EXPECT_EQ(card->checkLine()->text(), QStringLiteral("Card number checked \u00B7 Visa"));
    // Unlike the IBAN, the card number is left as typed, without blanks between groups.
    EXPECT_EQ(card->input(QStringLiteral("Card number"))->text(), QStringLiteral("4111111111111111"));
}

TEST_F(EditorForm, PasswordButtons)
{
    const auto sheet = editor(VaultRecord(Kind::login, QString()));
    QLineEdit* password = sheet->input(QStringLiteral("Password"));
    // While this is on, a sheet that is opened can be read back through lastSheet. It is shared by
    // all tests, so it has to be switched off again at the end.
    OffScreen::setOn(true);
    sheet->checkPassword();
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("Type or make a password first."));
    // With no password there is nothing to check, so only the message appears and no sheet opens.
    EXPECT_EQ(OffScreen::lastSheet(), nullptr);

    sheet->makePassword();
    const QString first = password->text();
    sheet->makePassword();
    // Two presses must give different passwords, which shows that the second press replaces the
    // text and doesn't repeat it.
    EXPECT_NE(password->text(), first);
    EXPECT_EQ(password->text().size(), 20);

    sheet->checkPassword();
    EXPECT_TRUE(qobject_cast<PasswordCheckSheet*>(OffScreen::lastSheet()));
    settle(100);
    // Clears the remembered sheet, because a later test that expects none would otherwise find
    // this one.
    OffScreen::setLastSheet(nullptr);
    OffScreen::setOn(false);
}

using EditorSaving = English;

TEST_F(EditorSaving, AgainstTheStore)
{
    Opened vault(QStringLiteral("editor@example.org"));

    // Refused: a name of spaces; nothing stored, the form kept.
    const auto refused = editor(VaultRecord(Kind::login, QString()), std::nullopt, *vault.session);
    // The title is trimmed before it is judged, so three spaces count as no name.
    refused->titleField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(test::runTask(refused->saveNow()));
    EXPECT_EQ(refused->message()->text(), QStringLiteral("Give it a name, so you can find it."));
    EXPECT_TRUE(vault.session->snapshot().entries.isEmpty());

    // A login without a code: the empty code field is stored; the password exactly as typed.
    std::optional<VaultEntry> told;
    auto* login = new EditorSheet(VaultRecord(Kind::login, QString()), std::nullopt,
        [&](const VaultEntry& entry) { told = entry; }, *vault.session);
    // The pointer turns null if the sheet is destroyed during the save, so the delete further down
    // cannot free it twice.
    QPointer<EditorSheet> loginSheet(login);
    login->titleField()->setText(QStringLiteral("  Mail  "));
    login->input(QStringLiteral("Username"))->setText(QStringLiteral("  me@example.org "));
    login->input(QStringLiteral("Password"))->setText(QStringLiteral(" two words "));
    login->project()->setCurrentText(QStringLiteral(" Home "));
    EXPECT_TRUE(test::runTask(login->saveNow()));
    // Stops the test here if the callback was not called, since told is read below.
    ASSERT_TRUE(told);
    const QList<VaultEntry> mail = vault.titled(QStringLiteral("Mail"));
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0].id, told->id);
    EXPECT_EQ(mail[0].space, QStringLiteral("vault"));
    // The user name lost its outer blanks, as the title and project did, but the password keeps
    // them because they may be part of it. Fields left empty are stored too, in form order.
    EXPECT_EQ(mail[0].record.fields,
        (QList<VaultRecord::Field> {{"Website", "", false}, {"Username", "me@example.org", false},
            {"Password", " two words ", true}, {"One-time code", "", true}}));
    EXPECT_EQ(mail[0].record.project, QStringLiteral("Home"));
    delete loginSheet.data();

    // A key keeps its line breaks.
    const QString key = QStringLiteral("-----BEGIN KEY-----\nAAAA\n-----END KEY-----\n");
    const auto ssh = editor(VaultRecord(Kind::ssh, QString()), std::nullopt, *vault.session);
    ssh->titleField()->setText(QStringLiteral("Server"));
    // The text ends in a line break as well, so trimming this field like a user name would already
    // fail the comparison.
    ssh->input(QStringLiteral("Private key"))->setText(key);
    EXPECT_TRUE(test::runTask(ssh->saveNow()));
    ASSERT_EQ(vault.titled(QStringLiteral("Server")).size(), 1);
    EXPECT_EQ(vault.titled(QStringLiteral("Server"))[0].record.value(QStringLiteral("Private key")), key);

    // An item of another space is edited in place there.
    const VaultEntry shared = vault.add(VaultRecord(Kind::note, QStringLiteral("Shared note")), "family");
    // The entry carries the id and space to save to. Both must come back unchanged and the old
    // title must be gone, which shows that the item was replaced and not copied into the person's
    // own space.
    const auto edit = editor(shared.record, shared, *vault.session);
    edit->titleField()->setText(QStringLiteral("Shared note, edited"));
    EXPECT_TRUE(test::runTask(edit->saveNow()));
    const QList<VaultEntry> edited = vault.titled(QStringLiteral("Shared note, edited"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0].id, shared.id);
    EXPECT_EQ(edited[0].space, QStringLiteral("family"));
    EXPECT_TRUE(vault.titled(QStringLiteral("Shared note")).isEmpty());
}

TEST_F(EditorSaving, AFailedReloadThenAnotherPressMakesOneItem)
{
    Opened vault(QStringLiteral("retry@example.org"));
    int calls = 0;
    const auto sheet = std::make_unique<EditorSheet>(VaultRecord(Kind::code, QString()), std::nullopt,
        [&](const VaultEntry&) { ++calls; }, *vault.session);
    sheet->titleField()->setText(QStringLiteral("Alarm"));
    sheet->input(QStringLiteral("Code"))->setText(QStringLiteral("1234"));
    // Makes the server fail once, so the first press reports its message and the second can
    // succeed.
    vault.server->failures = 1;
    EXPECT_FALSE(test::runTask(sheet->saveNow()));
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("The server is busy."));
    EXPECT_EQ(calls, 0);

    // The code is changed between the presses, so the stored item shows which one counted: it must
    // hold 4321, and there must be one item, not one for each press.
    sheet->input(QStringLiteral("Code"))->setText(QStringLiteral("4321"));
    EXPECT_TRUE(test::runTask(sheet->saveNow()));
    // The callback runs for the press that succeeded and not for the failed one.
    EXPECT_EQ(calls, 1);
    const QList<VaultEntry> alarms = vault.titled(QStringLiteral("Alarm"));
    ASSERT_EQ(alarms.size(), 1);
    EXPECT_EQ(alarms[0].record.value(QStringLiteral("Code")), QStringLiteral("4321"));
}
