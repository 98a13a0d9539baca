// Locked statements: reading the named file, ranking the marked secrets, unlocking PDFs that qpdf
// locks here with known passwords, and "unlock-pdf" through the real bridge (rate limit before
// reading, reading before asking, the copy handed out 0600 and gone after its lifetime).
#include "BridgeFixture.h"
#include "support/Folders.h"

#include "bridge/commands/VaultStatements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

// qpdf's own smart pointers only, never its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace bridgetest;

namespace {

// A PDF of `pages` blank pages; locked with a user password when one is given (R6, AES-256), or
// with an owner password alone.
QByteArray pdf(int pages, const char* user = nullptr, const char* owner = nullptr)
{
    // Everything is made in memory. With neither password the file is left unencrypted. With an
    // owner password alone the user password is empty, so the file is encrypted and yet opens for
    // anyone, a case that unlocking has to tell from a locked one.
    QPDF made;
    made.emptyPDF();
    QPDFPageDocumentHelper doc(made);
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page
            = made.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] >>"));
        // False adds the page at the end instead of at the front.
        doc.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(made);
    writer.setOutputMemory();
    if (user || owner)
        writer.setR6EncryptionParameters(
            // An empty owner password would open the file for anyone.
            user ? user : "", owner ? owner : "owner-only-pw", true, true, true, true, true, true, qpdf_r3p_full, true);
    // The buffer can be fetched only after write() has finished.
    writer.write();
    // The shared pointer keeps the bytes alive until the array below has copied them.
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Reads a written copy back without a password: its page count, or -1.
int pagesOf(const QString& file)
{
    // A file that needs a password throws here, and one that opens with an empty password is still
    // encrypted. Both give -1, so a page count means there is no protection left at all.
    try {
        QPDF copy;
        copy.setSuppressWarnings(true);
        copy.processFile(QFile::encodeName(file).constData());
        return copy.isEncrypted() ? -1 : int(copy.getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

mode_t modeOf(const QString& file)
{
    // Starts out as zeros, so if stat() fails the mode comes back as 0 and can't pass for 0600.
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    // Drops the bits for the kind of file and keeps the permissions.
    return info.st_mode & 0777;
}

// Returns the path so that it can be used inside another call. The file is closed on the way out,
// so its bytes are on disk before anyone reads them.
QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Makes an entry that is eligible as a candidate when its secret isn't empty and its kind is login
// or identity. Tests spoil one thing at a time to see it dropped.
VaultEntry marked(const QString& title, const QString& bank, const QString& secret,
    VaultRecord::Kind kind = VaultRecord::Kind::login)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    // An identity's secret is its number, which opens some statements, while other kinds carry a
    // password.
    const QString label = kind == VaultRecord::Kind::identity ? QStringLiteral("Number") : QStringLiteral("Password");
    e.record = VaultRecord(kind, title, QList<VaultRecord::Field> {{label, secret, true}});
    // This is the mark itself. An entry without it is passed over, whatever its bank or password.
    e.record.statements = VaultRecord::StatementUse {bank};
    return e;
}

QStringList candidateTitles(const QList<VaultStatements::Candidate>& candidates)
{
    QStringList out;
    for (const auto& c : candidates)
        out.append(c.title);
    return out;
}

// The helper program as the build made it.
void useHelper()
{
    // The helper is set for the whole program, so a test that changes it has to put it back.
    VaultStatements::setHelper(test::built(QStringLiteral("rariv-reader")));
}

// A missing refusal becomes a text of its own, so a comparison fails and shows what happened.
// Exceptions of other types pass through and fail the test.
QString statementRefusal(const std::function<void()>& run)
{
    try {
        run();
    } catch (const VaultStatements::Refused& refused) {
        return refused.description();
    }
    return QStringLiteral("(no refusal)");
}

} // namespace

TEST(Statements, ReadTakesOnlyAnOwnPdfByItsFullPath)
{
    QTemporaryDir dir;
    const QString good = write(dir.filePath("good.pdf"), pdf(1));
    EXPECT_EQ(VaultStatements::read(good).left(5), QByteArray("%PDF-"));
    // The link leads to a good PDF, so only its being a link can refuse it.
    QFile::link(good, dir.filePath("link.pdf"));
    // The folder and the pipe below have names ending in .pdf, so the kind of file has to decide.
    // The pipe has no writer, and a plain open for reading would block on it and hang the test.
    QDir(dir.path()).mkdir("folder.pdf");
    ::mkfifo(QFile::encodeName(dir.filePath("pipe.pdf")).constData(), 0600);
    // Just the five opening bytes and nothing after them: a right beginning alone isn't enough.
    write(dir.filePath("five.pdf"), "%PDF-");
    write(dir.filePath("text.pdf"), "hello, world");
    {
        QFile big(dir.filePath("big.pdf"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The beginning is right, which leaves the size, one byte over the limit, as the only
        // reason to refuse.
        big.write("%PDF-");
        big.resize(VaultStatements::maxBytes + 1); // sparse: refused by its size before reading
    }
    struct Case {
        QString path;
        const char* text;
    };
    // The first path names a file that does exist in the folder, but it is relative and is refused
    // for that before anything is looked up.
    for (const Case& c : {
             Case {QStringLiteral("good.pdf"), "Give the statement's full path."},
             Case {dir.filePath("link.pdf"), "That's a link, not a file. Give the file itself."},
             Case {dir.filePath("missing.pdf"), "No file at that path."},
             Case {dir.filePath("folder.pdf"), "That isn't a file."},
             Case {dir.filePath("pipe.pdf"), "That isn't a file."},
             Case {dir.filePath("five.pdf"), "That isn't a PDF."},
             Case {dir.filePath("text.pdf"), "That isn't a PDF."},
             Case {dir.filePath("big.pdf"), "That isn't a PDF."},
         })
        EXPECT_EQ(statementRefusal([&] { VaultStatements::read(c.path); }), QString::fromLatin1(c.text)) << c.path.toStdString();

    // Giving a file away takes root, so this case is left out for other users. Root can read the
    // file all the same, which shows that the owner is checked and not just whether reading works.
    if (::geteuid() == 0) {
        const QString theirs = write(dir.filePath("theirs.pdf"), pdf(1));
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        EXPECT_EQ(statementRefusal([&] { VaultStatements::read(theirs); }), QStringLiteral("That file belongs to someone else."));
    }
}

TEST(Statements, CandidatesRankByTheBankTheHintOrFileNames)
{
    // The spaces around the name are deliberate: they have to be gone from the candidate, as
    // checked further down.
    const VaultEntry north = marked(QStringLiteral("North"), QStringLiteral("  North "), QStringLiteral("n"));
    const VaultEntry river = marked(QStringLiteral("River"), QStringLiteral("River Bank"), QStringLiteral("r"));
    const VaultEntry none = marked(QStringLiteral("None"), QString(), QStringLiteral("x"));
    // Neither expected ranking matches this order, so returning the entries as given would fail.
    const QList<VaultEntry> three {river, none, north};
    // The word "north" puts that bank first. An entry that names no bank could fit any statement,
    // so it comes before one that names a different bank.
    EXPECT_EQ(candidateTitles(VaultStatements::candidates(three, QStringLiteral("north credit card"), "statement.pdf", {})),
        (QStringList {"North", "None", "River"}));
    // Without a hint the words of the file name take its place, here "river".
    EXPECT_EQ(candidateTitles(VaultStatements::candidates(three, std::nullopt, "river-statement-march.pdf", {})),
        (QStringList {"River", "None", "North"}));
    // Stop words share nothing: only "contains" could rank the hint first.
    EXPECT_EQ(candidateTitles(VaultStatements::candidates(three, QStringLiteral("statement bank"), "x.pdf", {})),
        (QStringList {"None", "River", "North"}));
    // This hint contains the whole bank name, "River Bank", whatever its case. That counts, even
    // though "bank" alone didn't above.
    EXPECT_EQ(candidateTitles(VaultStatements::candidates(three, QStringLiteral("my river bank"), "x.pdf", {})).first(),
        QStringLiteral("River"));
    EXPECT_EQ(VaultStatements::candidates({north}, std::nullopt, "x.pdf", {}).first().bank, QStringLiteral("North"));

    // Never candidates: no password, trashed, a card or note, an identity without a number.
    VaultEntry noPassword = marked(QStringLiteral("Empty"), QStringLiteral("North"), QString());
    // Each of these has the right bank, so only the one thing changed can keep it out.
    VaultEntry trashed = marked(QStringLiteral("Trashed"), QStringLiteral("North"), QStringLiteral("t"));
    trashed.trashed = 1;
    VaultEntry card = marked(QStringLiteral("Card"), QStringLiteral("North"), QStringLiteral("c"));
    card.record.kind = VaultRecord::Kind::card;
    VaultEntry note = marked(QStringLiteral("Note"), QStringLiteral("North"), QStringLiteral("c"));
    note.record.kind = VaultRecord::Kind::note;
    VaultEntry unmarked = marked(QStringLiteral("Unmarked"), QStringLiteral("North"), QStringLiteral("u"));
    unmarked.record.statements.reset();
    VaultEntry idNoNumber = marked(QStringLiteral("ID"), QStringLiteral("North"), QString(), VaultRecord::Kind::identity);
    const VaultEntry id = marked(QStringLiteral("Passport"), QStringLiteral("North"), QStringLiteral("P123"),
        VaultRecord::Kind::identity);
    // All seven go in together and just the passport comes back, with its number as the secret.
    const auto kept = VaultStatements::candidates({noPassword, trashed, card, note, unmarked, idNoNumber, id}, {}, "x", {});
    ASSERT_EQ(candidateTitles(kept), QStringList {"Passport"});
    EXPECT_EQ(kept.first().secret.view(), QByteArray("P123"));
    // The description names the item and leaves the secret out, so it can be printed in a message.
    EXPECT_EQ(kept.first().description(), QStringLiteral("Candidate(Passport)"));

    // Twelve eligible: ten kept, the two lowest ranked dropped.
    QList<VaultEntry> twelve;
    for (int i = 0; i < 10; ++i)
        twelve.append(marked(QStringLiteral("Other %1").arg(i), QStringLiteral("Elsewhere"), QStringLiteral("o")));
    // The order given is Other 0 to 2, Hinted, Other 3 to 9, Bankless. The best match sits in the
    // middle and the next best at the end, so cutting to ten before ranking would lose Bankless.
    twelve.insert(3, marked(QStringLiteral("Hinted"), QStringLiteral("North"), QStringLiteral("h")));
    twelve.append(marked(QStringLiteral("Bankless"), QString(), QStringLiteral("b")));
    const QStringList ten = candidateTitles(VaultStatements::candidates(twelve, QStringLiteral("north"), "x.pdf", {}));
    EXPECT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.first(), QStringLiteral("Hinted"));
    EXPECT_EQ(ten.at(1), QStringLiteral("Bankless"));
    // Hinted and Bankless take two of the ten places and eight are left for the others, which keep
    // their given order: 0 to 7 stay, 8 and 9 are dropped.
    EXPECT_EQ(ten.last(), QStringLiteral("Other 7"));
}

TEST(Statements, CopyNames)
{
    // A usable name keeps its case and has its colon turned into a dash. A name that starts with a
    // dot, which would make a hidden file, or that lacks the extension gives way to
    // "Statement.pdf".
    for (const auto& [path, name] : std::vector<std::pair<const char*, const char*>> {
             {"/home/ana/March.PDF", "March.PDF"},
             {"/home/ana/Bank: March.pdf", "Bank- March.pdf"},
             {"/home/ana/.pdf", "Statement.pdf"},
             {"/home/ana/.hidden.pdf", "Statement.pdf"},
             {"/home/ana/statement", "Statement.pdf"},
         })
        EXPECT_EQ(VaultStatements::copyName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

TEST(Statements, UnlockTriesTheCandidatesAndWritesAWholeUnprotectedCopy)
{
    useHelper();
    QTemporaryDir dir;
    auto candidate = [](const char* title, const char* secret) {
        VaultStatements::Candidate c;
        c.title = QString::fromLatin1(title);
        c.secret = Crypto::SecretBytes(QByteArray(secret));
        return c;
    };
    const QByteArray locked = pdf(3, "s3cret-pw", "owner-pw");
    // Two of the three open the file. The result has to name "Right", which shows that candidates
    // are tried in order and that the first match ends the search.
    const QList<VaultStatements::Candidate> tries {candidate("Wrong", "nope"), candidate("Right", "s3cret-pw"),
        candidate("Later", "s3cret-pw")};
    const QString copy = dir.filePath("copy.pdf");
    EXPECT_EQ(VaultStatements::unlock(locked, tries, copy), VaultStatements::Outcome::opened(copy, "Right"));
    EXPECT_EQ(pagesOf(copy), 3);
    // Readable and writable by its owner alone, since the copy has no password any more.
    EXPECT_EQ(modeOf(copy), 0600u);

    // Older encryption compares the password's PDFDocEncoding bytes: "café" opens it too.
    QPDF r4;
    r4.emptyPDF();
    QPDFPageDocumentHelper(r4).addPage(
        QPDFPageObjectHelper(r4.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 9 9] >>"))),
        false);
    QPDFWriter writer(r4);
    writer.setOutputMemory();
    // The é is the single byte E9 here, while the candidate below holds it as the two bytes C3 A9.
    // Unlocking has to convert the password as well as try it unchanged.
    writer.setR4EncryptionParametersInsecure("caf\xE9", "owner", true, true, true, true, true, true, qpdf_r3p_full, true, true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    const QByteArray latin(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    {
        QPDF utf8Only; // the UTF-8 bytes alone do not open it
        utf8Only.setSuppressWarnings(true);
        // Without this check the next one would prove nothing, as the file might have opened with
        // the UTF-8 bytes as they are.
        EXPECT_ANY_THROW(utf8Only.processMemoryFile("r4", latin.constData(), size_t(latin.size()), "caf\xC3\xA9"));
    }
    const QString accented = dir.filePath("accented.pdf");
    EXPECT_EQ(VaultStatements::unlock(latin, {candidate("Accented", "caf\xC3\xA9")}, accented),
        VaultStatements::Outcome::opened(accented, "Accented"));

    const QString none = dir.filePath("none.pdf");
    // No matching password is an ordinary result, the empty Outcome, and not a refusal. Refusals
    // are kept for files that can't be treated as locked statements at all.
    EXPECT_EQ(VaultStatements::unlock(locked, {candidate("Wrong", "nope")}, none), VaultStatements::Outcome {});
    EXPECT_EQ(statementRefusal([&] { VaultStatements::unlock(pdf(2), tries, none); }), QStringLiteral("That PDF isn't locked."));
    // Encrypted, but open to anyone without a password, so it counts as not locked.
    EXPECT_EQ(statementRefusal([&] { VaultStatements::unlock(pdf(2, nullptr, "owner-pw"), tries, none); }),
        QStringLiteral("That PDF isn't locked."));
    // This one begins like a PDF, so it is refused only once something tries to read its
    // structure.
    EXPECT_EQ(statementRefusal([&] { VaultStatements::unlock("%PDF-1.7 nothing more", tries, none); }),
        QStringLiteral("That isn't a PDF."));
    // All four attempts were given this path, and none may leave even part of a file behind.
    EXPECT_FALSE(QFile::exists(none));

    // Without its helper nothing is decoded in process: the copy just can't be made.
    VaultStatements::setHelper(dir.filePath("no-such-helper"));
    EXPECT_EQ(statementRefusal([&] { VaultStatements::unlock(locked, tries, none); }),
        QStringLiteral("Couldn't make the unlocked copy."));
    // Later tests need the real program again.
    useHelper();
}

namespace {

// Runs "unlock-pdf" through the real bridge, with the handout kept in the test's own folder so
// that handedOut() lists nothing from elsewhere.
class StatementBridge : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        useHelper();
        // Replaces the bridge's own handout, after the base has made the bridge.
        bridge->handout() = VaultHandout(dir.filePath(QStringLiteral("handout")));
    }
    QStringList handedOut() const
    {
        return QDir(bridge->handout().base()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
};

} // namespace

TEST_F(StatementBridge, TheSeventhRequestOfACallerInAMinuteIsRefusedBeforeReading)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(send(QStringLiteral("unlock-pdf"), {"relative.pdf"}), "error"), "Give the statement's full path.");
    // The path is as wrong as in the six before. Getting this text instead of the one about the
    // path shows that the count is checked first, and that failed requests had filled it.
    EXPECT_EQ(text(send(QStringLiteral("unlock-pdf"), {"relative.pdf"}), "error"),
        "Too many statements at once. Try again in a minute.");
    // None of the seven got as far as asking the person.
    EXPECT_TRUE(asked.empty());
    // Another program has a count of its own, and its request gets through to the file check.
    caller.path = QStringLiteral("/usr/bin/perl");
    EXPECT_EQ(text(send(QStringLiteral("unlock-pdf"), {dir.filePath("missing.pdf")}), "error"), "No file at that path.");
    // A full minute later the six earlier requests no longer count.
    clock.advance(60);
    caller.path = QStringLiteral("/usr/bin/python3");
    EXPECT_EQ(text(send(QStringLiteral("unlock-pdf"), {"relative.pdf"}), "error"), "Give the statement's full path.");
}

TEST_F(StatementBridge, AMarkedLoginOpensTheStatementForAWhile)
{
    caller.known = KnownCaller::pellan; // always allowed, statements on
    // The colon in the name is there to follow the clean-up of file names all the way to the copy
    // and the log.
    const QString path = write(dir.filePath("North: March.pdf"), pdf(2, "north-pw"));
    // The entry that doesn't fit comes first, so the right one has to be found by ranking or by
    // trying on.
    entries = {marked(QStringLiteral("Other bank"), QStringLiteral("South"), QStringLiteral("south-pw")),
        marked(QStringLiteral("North current"), QStringLiteral("North"), QStringLiteral("north-pw"))};

    // No marked secret opens it: nothing is left behind and the log says so.
    const QString other = write(dir.filePath("other.pdf"), pdf(1, "unknown"));
    EXPECT_EQ(text(send(QStringLiteral("unlock-pdf"), {other}), "error"), "locked: no matching password");
    // The folder made for the copy has to go too when no password fits.
    EXPECT_TRUE(handedOut().isEmpty());
    ASSERT_FALSE(BridgeAccess::log().all().isEmpty());
    EXPECT_EQ(BridgeAccess::log().all().first().what, QStringLiteral("Couldn't open a locked statement: other.pdf"));
    // No item opened the file, so there is none to name.
    EXPECT_FALSE(BridgeAccess::log().all().first().title);

    const Json opened = send(QStringLiteral("unlock-pdf"), {path, "north", "credit"});
    const QString copy = QString::fromStdString(text(opened, "out"));
    ASSERT_FALSE(copy.isEmpty()) << opened.dump();
    EXPECT_EQ(text(opened, "title"), "North current");
    // The lifetime is in seconds. The default of 0 makes a reply without the field fail.
    EXPECT_EQ(opened.value("removedAfter", 0), 120);
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("North- March.pdf"));
    EXPECT_TRUE(copy.startsWith(bridge->handout().base()));
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(pagesOf(copy), 2);
    // The newest line is first, so this is the success and not the failure logged before it.
    const VaultActivity line = BridgeAccess::log().all().first();
    EXPECT_EQ(line.what, QStringLiteral("Opened a locked statement: North- March.pdf"));
    EXPECT_EQ(line.title, QStringLiteral("North current"));
    EXPECT_EQ(line.how, QStringLiteral("Always allowed"));
    // The app learns the item's title and the path of the copy, but the password appears nowhere
    // in the reply.
    EXPECT_EQ(opened.dump().find("north-pw"), std::string::npos);

    // With a short lifetime the copy's folder goes by itself.
    bridge->handout() = VaultHandout(dir.filePath(QStringLiteral("handout")), 0.3);
    // The handout above was given a lifetime of 0.3 seconds, so the removal can be watched without
    // waiting two minutes.
    const QString brief = QString::fromStdString(text(send(QStringLiteral("unlock-pdf"), {path}), "out"));
    ASSERT_TRUE(QFile::exists(brief));
    // Looks for the folder around the copy and not just the file, so an empty folder left behind
    // would fail. Five seconds leave plenty of room for a slow machine.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QFileInfo(brief).path()); }, 5000));
    // An unlocked statement: refused, and its folder removed at once.
    bridge->handout() = VaultHandout(dir.filePath(QStringLiteral("handout")));
    // Compared with a list taken beforehand and not with an empty one, because the first copy,
    // with its longer lifetime, may still be there.
    const QStringList before = handedOut();
    const QString open = write(dir.filePath("open.pdf"), pdf(1));
    EXPECT_EQ(text(send(QStringLiteral("unlock-pdf"), {open}), "error"), "That PDF isn't locked.");
    EXPECT_EQ(handedOut(), before);
}
