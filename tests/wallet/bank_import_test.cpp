// The bank import sheet: drops, a paste, a locked statement, accounts the vault knows, the ticks,
// and saving with a failure part-way and its retry.
#include "WalletFiles.h"
#include "WalletVault.h"

#include "app/views/WrapLabel.h"
#include "design/controls/QNButton.h"
#include "detail/ItemEditor.h"
#include "support/LocalServer.h"
#include "wallet/BankImportSheet.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>


using namespace wallettest;

namespace {

using BankImport = WalletVault;

// Passes the vault's requests on to the test store, but answers the n-th "put" with a failure.
class FailingPuts {
public:
    // Stands between a session and the test store. Only POST requests under /api/vault/ are
    // relayed; the address is captured by value, so the handler doesn't depend on the caller's
    // QUrl.
    explicit FailingPuts(const QUrl& store)
    {
        m_server.http().Post(R"(/api/vault/(.+))", [this, store](const httplib::Request& req, httplib::Response& res) {
            // The left side is tested first, so only puts are counted. The count must equal failOn
            // exactly: after failPut(2) the first put passes, the second gets 503, and the third
            // and later ones pass again. With failOn at 0 none fails, as counting starts at 1.
            if (req.matches[1] == "put" && ++m_puts == failOn) {
                res.status = 503;
                res.set_content(R"({"error":"The store is busy."})", "application/json");
                return;
            }
            // A client for each request, because the server may handle several requests at once on
            // its own threads.
            httplib::Client client(store.host().toStdString(), store.port());
            httplib::Headers headers;
            // The sign-in travels as the bearer token, the sign-up's proof as its cookie.
            for (const auto& [name, value] : req.headers)
                if (name == "Authorization" || name == "Cookie")
                    headers.emplace(name, value);
            // An empty answer means the store couldn't be reached at all; a refusal by the store
            // has a status and is passed on below.
            const auto answer = client.Post(req.path, headers, req.body, "application/json");
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            // Added one by one rather than set, so several cookies in one answer all get through.
            for (const auto& [name, value] : answer->headers)
                if (name == "Set-Cookie")
                    res.headers.emplace(name, value);
            res.set_content(answer->body, "application/json");
        });
    }
    QUrl url() const { return m_server.url(); }
    // Fails the n-th "put" from now on.
    void failPut(int n)
    {
        // Counting starts afresh, so puts made earlier, as during a sign-up, don't shift which one
        // fails.
        m_puts = 0;
        failOn = n;
    }

private:
    // Atomic, as the test sets it on its own thread while the server's threads read it.
    std::atomic<int> failOn {0};
    test::LocalServer m_server;
    std::atomic<int> m_puts {0};
};

// A banking app's screenshot: dark text on white, a line each.
QImage screenshot(const QStringList& lines)
{
    // The height grows with the text: two lines give 360 pixels, with baselines at 120 and 230.
    QImage image(1200, 140 + 110 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(46);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPoint(60, 120 + 110 * i), lines[i]);
    return image;
}

// Draws a one-line statement with Qt and hands it to locked(), which encrypts it with a password
// the sheet doesn't know.
QByteArray lockedPdf()
{
    QByteArray open;
    QBuffer buffer(&open);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("Sort code 40-11-62"));
    // Ending the painter finishes the document. Before that, `open` lacks the closing parts of the
    // PDF and can't be read for locking.
    p.end();
    return locked(open);
}

// The file is closed when the function returns, so the bytes are on disk before the caller uses
// the path.
QString write(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

void drop(DropZone* zone, const QList<QUrl>& urls)
{
    // The events only point at the mime data and don't own it, so it has to outlive both and is
    // deleted here at the end.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    // As a drag does: it enters (the zone becomes the drop's target), then it is dropped.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &event);
    delete mime;
}

// Counts ticks rather than rows, as an account can be listed and still be left out of saving.
int ticked(BankImportSheet* sheet)
{
    int n = 0;
    for (QCheckBox* tick : sheet->ticks())
        n += tick->isChecked() ? 1 : 0;
    return n;
}

} // namespace

TEST_F(BankImport, ADropReadsPicturesTextAndCountsLockedStatements)
{
    // Stays empty unless the sheet reports a saved record.
    std::optional<QUuid> doneWith;
    BankImportSheet* sheet = BankImportSheet::present(nullptr, [&](std::optional<QUuid> id) { doneWith = id; });
    // Called for its side effect: it forgets the sheet just presented, so a later lastSheet can't
    // return this one by mistake.
    lastSheet<BankImportSheet>();
    EXPECT_TRUE(sheet->list()->isHidden());
    EXPECT_FALSE(sheet->addButton()->isEnabled());

    QTemporaryDir folder;
    const QString picture = write(folder, QStringLiteral("app.png"),
        png(screenshot({QStringLiteral("Sort code 60-16-13"), QStringLiteral("Account number 31926819")})));
    // The IBAN holds the picture's account: after GB29 NWBK come 601613 and 31926819, the same
    // sort code and number.
    const QString text = write(folder, QStringLiteral("details.txt"), "IBAN GB29 NWBK 6016 1331 9268 19\nName: Jane Smith\n");
    const QString locked = write(folder, QStringLiteral("statement.pdf"), lockedPdf());
    // The locked statement comes first and a web address second, so the test also shows that
    // neither keeps the files after them from being read.
    drop(sheet->drop(), {QUrl::fromLocalFile(locked), QUrl(QStringLiteral("https://example.org/x.png")),
                            QUrl::fromLocalFile(picture), QUrl::fromLocalFile(text)});
    // Reading goes on after the drop returns, so the zone is busy at this point and results appear
    // only once it isn't. The picture needs the reader helper, hence a limit four times that of
    // the text-only drops.
    EXPECT_TRUE(sheet->drop()->busy());
    EXPECT_EQ(sheet->drop()->words()->text(), QStringLiteral("Reading on this computer…"));
    ASSERT_TRUE(test::waitFor([&] { return !sheet->drop()->busy(); }, 120000));

    EXPECT_FALSE(sheet->list()->isHidden());
    ASSERT_FALSE(sheet->found().isEmpty()) << sheet->heading()->text().toStdString();
    EXPECT_EQ(sheet->found()[0].sortCode, QStringLiteral("60-16-13"));
    EXPECT_EQ(sheet->found()[0].number, QStringLiteral("31926819"));
    // Bidi marks aside, the line reads sort code, the number's last four, the holder.
    QString detail = BankImportSheet::detail(sheet->found()[0]);
    // Takes out the isolating marks U+2066 to U+2069, which are invisible but would break a plain
    // comparison.
    detail.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
    EXPECT_TRUE(detail.startsWith(QStringLiteral("60-16-13 · •••• 6819"))) << detail.toStdString();
    // Whatever is found starts out ticked.
    EXPECT_EQ(ticked(sheet), sheet->found().size());
    EXPECT_FALSE(sheet->message()->isHidden());
    // The whole text is compared, so the skipped web address must not add a word of its own.
    EXPECT_EQ(sheet->message()->text(),
        QStringLiteral("One statement is locked with a password. Open it once, save an unlocked copy as PDF, then drop the copy here."));
    sheet->dismiss();
    EXPECT_FALSE(doneWith);
}

TEST_F(BankImport, PastedDetailsAreSplitIntoLinesAndKnownAccountsCountedButNotListed)
{
    BankImportSheet* sheet = BankImportSheet::present(nullptr, {});
    lastSheet<BankImportSheet>();
    // A semicolon and a bar stand for line breaks here, so one pasted line gives the sort code,
    // the number and the name apart.
    sheet->pasteBox()->setText(QStringLiteral("Sort code 20-00-00; Account number 55779911 | Name: Jane Smith"));
    sheet->pasted();
    ASSERT_EQ(sheet->found().size(), 1);
    EXPECT_EQ(sheet->found()[0].holder, QStringLiteral("Jane Smith"));
    EXPECT_EQ(sheet->heading()->text(), QStringLiteral("Found 1 account."));
    EXPECT_EQ(sheet->addButton()->title(), QStringLiteral("Add 1 account"));
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    // The paste box keeps its text.
    EXPECT_FALSE(sheet->pasteBox()->text().isEmpty());

    // The button follows the ticks, not the rows: one account is still listed, but there is
    // nothing to add.
    sheet->ticks()[0]->setChecked(false);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->addButton()->title(), QStringLiteral("Add 0 accounts"));
    sheet->ticks()[0]->setChecked(true);
    // Asserted, because the second sheet below relies on this account being in the vault.
    ASSERT_TRUE(test::runTask(sheet->saveNow()));

    // Once saved, the same details are known: counted in the heading, with no row.
    BankImportSheet* again = BankImportSheet::present(nullptr, {});
    lastSheet<BankImportSheet>();
    // The sort code is spaced differently from the one saved, 20 00 00 against 20-00-00, and still
    // has to be recognised as the same account.
    again->pasteBox()->setText(QStringLiteral("Sort code 20 00 00 | Account number 55779911"));
    again->pasted();
    EXPECT_TRUE(again->found().isEmpty());
    // The heading counts what was read, known accounts included, while found() holds only the new
    // ones.
    EXPECT_EQ(again->heading()->text(), QStringLiteral("Found 1 account, 1 already in your Rariv."));
    EXPECT_EQ(again->addButton()->title(), QStringLiteral("Add 0 accounts"));
    EXPECT_FALSE(again->addButton()->isEnabled());

    again->dismiss();

    BankImportSheet* nothing = BankImportSheet::present(nullptr, {});
    lastSheet<BankImportSheet>();
    nothing->pasteBox()->setText(QStringLiteral("Nothing here but words"));
    nothing->pasted();
    EXPECT_TRUE(nothing->heading()->text().startsWith(QStringLiteral("No account details found.")));
    nothing->dismiss();
}

// Readings add up: two accounts read from files stay when an IBAN is pasted after them, the same
// file dropped again adds nothing, and an unticked account stays unticked. A text file is read as
// text even where the picture reader cannot run.
TEST_F(BankImport, ReadingsAddUpEachAccountOnce)
{
    BankImportSheet* sheet = BankImportSheet::present(nullptr, {});
    lastSheet<BankImportSheet>();
    QTemporaryDir folder;
    const QString first = write(folder, QStringLiteral("first.txt"), "Sort code 60-16-13\nAccount number 31926819\n");
    const QString second = write(folder, QStringLiteral("second.csv"), "Sort code 30-94-57\nAccount number 64810273\n");
    // No reader helper at all: text files still come in.
    CardReader::setHelper(folder.filePath(QStringLiteral("no-such-reader")));
    drop(sheet->drop(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    ASSERT_TRUE(test::waitFor([&] { return !sheet->drop()->busy(); }, 30000));
    // Put back only after the reading is over. The helper's path is shared by the whole suite, and
    // later tests read pictures with it.
    CardReader::setHelper(helperPath());
    ASSERT_EQ(sheet->found().size(), 2) << sheet->heading()->text().toStdString();
    // The second row is the second file's account; the drop further down brings that same account
    // again.
    sheet->ticks()[1]->setChecked(false);

    sheet->pasteBox()->setText(QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"));
    sheet->pasted();
    ASSERT_EQ(sheet->found().size(), 3) << "the paste adds to the files' accounts";
    EXPECT_EQ(sheet->heading()->text(), QStringLiteral("Found 3 accounts."));
    EXPECT_EQ(sheet->found()[0].number, QStringLiteral("31926819"));
    // Kept without the spaces it was pasted with.
    EXPECT_EQ(sheet->found()[2].iban, QStringLiteral("DE89370400440532013000"));

    drop(sheet->drop(), {QUrl::fromLocalFile(second)});
    ASSERT_TRUE(test::waitFor([&] { return !sheet->drop()->busy(); }, 30000));
    EXPECT_EQ(sheet->found().size(), 3) << "the same account again is one account";
    // Three accounts with one unticked leave two. A reading that rebuilt the list with fresh ticks
    // would give three.
    EXPECT_EQ(ticked(sheet), 2);
    EXPECT_FALSE(sheet->ticks()[1]->isChecked());
    EXPECT_EQ(sheet->addButton()->title(), QStringLiteral("Add 2 accounts"));
    sheet->dismiss();
}

// "Type one in" leaves the sheet for the bank account editor; what is saved there is what the
// sheet's caller hears of.
TEST_F(BankImport, TypeOneInOpensTheEditorForABankAccount)
{
    std::optional<QUuid> doneWith;
    // Typing one in leaves this sheet, which may be deleted on the way; a QPointer then turns
    // null, and the test accepts either a null or a hidden sheet.
    QPointer<BankImportSheet> sheet = BankImportSheet::present(nullptr, [&](std::optional<QUuid> id) { doneWith = id; });
    lastSheet<BankImportSheet>();
    // Found by its title, so a change of that wording breaks the test here.
    QNButton* typeIn = nullptr;
    for (QNButton* button : sheet->findChildren<QNButton*>())
        if (button->title() == QStringLiteral("Type one in"))
            typeIn = button;
    ASSERT_TRUE(typeIn);
    typeIn->click();
    // Lets queued events run, so the editor has time to open before it is looked for.
    test::settle(20);
    auto* editor = lastSheet<EditorSheet>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(!sheet || sheet->isHidden());
    EXPECT_EQ(editor->record().kind, VaultRecord::Kind::bank);
    editor->titleField()->setText(QStringLiteral("Typed account"));
    ASSERT_TRUE(test::runTask(editor->saveNow()));
    ASSERT_TRUE(doneWith);
    // value(0) gives an empty entry if nothing was saved, so the test fails on the comparison
    // instead of reading past the list.
    EXPECT_EQ(titled(QStringLiteral("Typed account")).value(0).id, *doneWith);
}

TEST_F(BankImport, AFailureOnTheSecondOfThreeSavesKeepsTheFirstAndTheRetrySavesEachOnce)
{
    // An account whose every request goes through the proxy.
    FailingPuts proxy(store->url());
    // Signing up takes two steps: this one starts it, and finish() below completes it with the
    // code the store has mailed.
    VaultAccount::Pending pending = test::runTask(VaultAccount::registerAccount(QStringLiteral("proxied@example.org"),
        QStringLiteral("correct horse battery"), std::make_shared<VaultAPI>(proxy.url(), QStringLiteral("vault")),
        VaultAccount::minRounds));
    // The mail is fetched from the store directly, as the proxy answers nothing outside
    // /api/vault/.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), pending.email);
    const QString code = store->get(QStringLiteral("/test/mail?") + query.toString(QUrl::FullyEncoded))
                             .json()
                             .value(QStringLiteral("code"))
                             .toString();
    // A session of its own, so the failing put leaves the suite's shared vault untouched.
    VaultSession proxied;
    proxied.open(test::runTask(pending.finish(code)));
    test::runTask(proxied.refresh());

    std::optional<QUuid> doneWith;
    int doneCalls = 0;
    // Built directly so that it can be given the proxied session, which the static present() has
    // no parameter for.
    auto* sheet = new BankImportSheet(proxied, [&](std::optional<QUuid> id) {
        doneWith = id;
        ++doneCalls;
    });
    // The static present() of BankImportSheet hides the base class's, so the base has to be named.
    sheet->Sheet::present(nullptr);
    // One sort code is followed by three numbers, and each number makes an account of its own.
    sheet->pasteBox()->setText(QStringLiteral("Sort code 11-22-33|Account number 10000001|Account number 10000002|"
                                              "Account number 10000003"));
    sheet->pasted();
    ASSERT_EQ(sheet->found().size(), 3);
    EXPECT_EQ(sheet->addButton()->title(), QStringLiteral("Add 3 accounts"));

    // Set after the sign-up and the refresh, so the second put is the save of the second account.
    proxy.failPut(2);
    EXPECT_FALSE(test::runTask(sheet->saveNow()));
    EXPECT_FALSE(sheet->message()->isHidden());
    // The button stays usable, as pressing it again is how the person retries.
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    EXPECT_EQ(doneCalls, 0);
    // Reloads from the store, so the counts tell what was really saved and not what the sheet
    // believes.
    test::runTask(proxied.refresh());
    // Counts live entries with this number, so an account saved twice shows as 2 and a missing one
    // as 0.
    auto count = [&](const QString& number) {
        int n = 0;
        for (const VaultEntry& e : proxied.snapshot().entries)
            if (!e.trashed && e.record.value(QStringLiteral("Account number")) == number)
                ++n;
        return n;
    };
    EXPECT_EQ(count(QStringLiteral("10000001")), 1);
    EXPECT_EQ(count(QStringLiteral("10000002")), 0);

    ASSERT_TRUE(test::runTask(sheet->saveNow()));
    // The caller hears once, after the retry has finished the job, and not for the part saved
    // earlier.
    EXPECT_EQ(doneCalls, 1);
    ASSERT_TRUE(doneWith);
    // The first account was stored by the failed attempt; a retry that began again from the top
    // would make it 2.
    for (const QString& number : {QStringLiteral("10000001"), QStringLiteral("10000002"), QStringLiteral("10000003")})
        EXPECT_EQ(count(number), 1) << number.toStdString();
    proxied.lock();
}

TEST_F(BankImport, EachFilesAccountsKeepTheirOwnBank)
{
    BankImportSheet* sheet = BankImportSheet::present(nullptr, {});
    lastSheet<BankImportSheet>();
    QTemporaryDir folder;
    // A statement that names its bank, then a screenshot that names none: the second account's
    // bank is the one its own IBAN says, not the statement's.
    QByteArray statement;
    {
        // The braces matter: painter and writer are destroyed at their end, which completes the
        // PDF before `statement` is written to disk.
        QBuffer buffer(&statement);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter p(&writer);
        p.drawText(100, 100, QStringLiteral("Barclays Bank UK"));
        p.drawText(100, 300, QStringLiteral("IBAN GB33 BUKB 2020 1555 5555 55"));
    }
    const QString pdf = write(folder, QStringLiteral("statement.pdf"), statement);
    const QString picture = write(folder, QStringLiteral("app.png"), png(screenshot({QStringLiteral("IBAN GB15 MIDL 4005 1512 3456 78")})));
    // Both files go into a single reading, the case in which one file's bank could spill over to
    // the next.
    test::runTask(sheet->read({pdf, picture}));
    ASSERT_EQ(sheet->found().size(), 2) << sheet->heading()->text().toStdString();
    EXPECT_EQ(sheet->found()[0].bank, QStringLiteral("Barclays"));
    EXPECT_EQ(sheet->found()[1].iban, QStringLiteral("GB15MIDL40051512345678"));
    // The bank may be missing, so an empty string stands in for it; the next check then demands
    // HSBC, which the code MIDL in the IBAN stands for.
    EXPECT_NE(sheet->found()[1].bank.value_or(QString()), QStringLiteral("Barclays"));
    EXPECT_TRUE(sheet->found()[1].bank.value_or(QString()).contains(QStringLiteral("HSBC")))
        << sheet->found()[1].bank.value_or(QStringLiteral("none")).toStdString();
    sheet->dismiss();
}

TEST_F(BankImport, ReturnInThePasteBoxReadsItAndOpensNoChooser)
{
    BankImportSheet* sheet = BankImportSheet::present(nullptr, {});
    lastSheet<BankImportSheet>();
    // Shown so that the paste box can really take the focus before the key arrives.
    sheet->QWidget::show();
    // It names the key a Linux keyboard has.
    EXPECT_TRUE(sheet->pasteBox()->placeholderText().endsWith(QStringLiteral("then press Enter")));
    sheet->pasteBox()->setText(QStringLiteral("Sort code 20-00-00; Account number 12345678"));
    sheet->pasteBox()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent to the box itself, as a keyboard would. The key has to start the reading without also
    // pressing the button that opens the file chooser.
    QApplication::sendEvent(sheet->pasteBox(), &press);
    test::settle(20);
    EXPECT_EQ(sheet->found().size(), 1);
    EXPECT_TRUE(sheet->findChildren<QFileDialog*>().isEmpty());
    // The chooser itself opens in Documents, or at home where there is none.
    sheet->drop()->chooseButton()->click();
    // The chooser is a child of the sheet, so it can be found here without being on screen;
    // exactly one may have opened.
    const QList<QFileDialog*> panels = sheet->findChildren<QFileDialog*>();
    ASSERT_EQ(panels.size(), 1);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Compared as absolute paths, with the same fallback to the home folder, so the test also
    // holds on a computer without a Documents folder.
    EXPECT_EQ(panels[0]->directory().absolutePath(), QDir(documents).exists() ? QDir(documents).absolutePath() : QDir::homePath());
    // Closes the chooser without a choice, so no file is read.
    panels[0]->reject();
    sheet->dismiss();
}
