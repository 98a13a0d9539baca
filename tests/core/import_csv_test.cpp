/*
 * Checks how password tables exported by other programs become vault records, and how entries are
 * written out as such tables. The tests follow the data: VaultImport::text decodes bytes, rows
 * splits text into cells, read turns a table with headings into records, and export_ writes
 * entries back in two styles. Results are compared as short readable lines made by the shown
 * overloads. Wording such as fallback titles follows the interface language, so tests that look at
 * it keep an Interface object alive while they read. The last test also replaces the language
 * settings store, which it has to hand back at its end.
 */
#include "Interface.h"
#include "Logins.h"
#include "text/QNLanguage.h"
#include "core/import/VaultImport.h"
#include "core/logins/VaultOTP.h"
#include "platform/SharedSettings.h"

#include <gtest/gtest.h>

namespace {

// Each cell comes out in square brackets and each row in round ones, so empty cells stay visible:
// a lone comma shows as ([][]).
std::string shown(const QList<QStringList>& rows)
{
    return shownRows(rows);
}

// A record as one readable line: kind, title, fields (secret ones marked *), notes.
std::string shown(const VaultRecord& r)
{
    QString out = rawValue(r.kind) + u'|' + r.title;
    for (const VaultRecord::Field& f : r.fields)
        out += u'|' + f.label + QLatin1String(f.secret ? "*=" : "=") + f.value;
    // Notes are printed even when empty, so a note that appears or vanishes by mistake changes the
    // line.
    return (out + QLatin1String("|notes=") + r.notes).toStdString();
}

// Keeps the order of the records, so comparing two results also checks their order.
std::vector<std::string> shown(const QList<VaultRecord>& records)
{
    std::vector<std::string> out;
    for (const VaultRecord& r : records)
        out.push_back(shown(r));
    return out;
}

// Extra fields go after those loginRecord makes, the place where read also puts an imported
// one-time code.
VaultEntry loginEntry(const QString& title, const QString& website, const QString& user, const QString& password,
    QList<VaultRecord::Field> extra = {}, const QString& notes = {})
{
    // loginRecord takes the website before the title, the reverse of this helper.
    VaultRecord record = test::loginRecord(website, title, user, password);
    record.fields.append(extra);
    record.notes = notes;
    return test::entry(record);
}

} // namespace

// A row whose only cell is empty counts as a blank line and is dropped, even when written as a
// pair of quotes, while a lone comma is kept as two empty cells. A quote may open in the middle of
// a cell: in ab"c,d"e the comma is quoted, which leaves the single cell abc,de. Spaces around a
// cell are kept at this stage.
TEST(ImportRows, LineEndsQuotesAndBlankLines)
{
    const struct {
        const char16_t* text;
        const char* rows;
    } cases[] = {
        {u"a,b\r\nc,d", "([a][b])([c][d])"},
        {u"a,b\nc,d", "([a][b])([c][d])"},
        {u"a,b\rc,d", "([a][b])([c][d])"},
        {u"a,b\r\n\r\n\nc,d\n", "([a][b])([c][d])"},
        {u"\uFEFFa,b\nc,d", "([a][b])([c][d])"},
        {u"a\n\uFEFFb", "([a])([\uFEFFb])"}, // only a leading mark is dropped
        {u",", "([][])"},
        {u"\"x,\r\ny\",z", "([x,\r\ny][z])"},
        {u"\"say \"\"hi\"\"\"", "([say \"hi\"])"},
        {u"ab\"c,d\"e", "([abc,de])"},
        {u" a , b ", "([ a ][ b ])"},
        {u"\"\"", ""},
        {u"", ""},
        {u"\r\n\r", ""},
        {u"\"a\"b,\"\"", "([ab][])"},
    };
    for (const auto& c : cases) {
        // Starts at a value no case can produce, to prove that rows clears it when the whole text
        // was read.
        std::optional<qsizetype> unread = 99;
        EXPECT_EQ(shown(VaultImport::rows(QStringView(c.text), &unread)), c.rows)
            << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(unread, std::nullopt);
    }
}

// A text that ends inside quotes loses its last row whole, and says where that row began.
TEST(ImportRows, UnfinishedQuoteLosesTheRowAndSaysWhere)
{
    const struct {
        const char16_t* text;
        const char* rows;
        // The index of the row's first character, not of the open quote: in the first case the
        // quote is at 6 but its row starts at 4. A leading byte-order mark is counted although it
        // is dropped from the cell, so in the third case y is at 4, after the mark, x and two
        // line-end characters.
        qsizetype unreadFrom;
    } cases[] = {
        {u"a,b\nc,\"d", "([a][b])", 4},
        {u"a\n\"b\nc,d\ne", "([a])", 2},
        {u"\uFEFFx\r\ny,\"z\"\"", "([x])", 4},
        {u"\"", "", 0},
    };
    for (const auto& c : cases) {
        // Empty at the start, so the position must come from rows.
        std::optional<qsizetype> unread;
        EXPECT_EQ(shown(VaultImport::rows(QStringView(c.text), &unread)), c.rows);
        EXPECT_EQ(unread, c.unreadFrom) << QString::fromUtf16(c.text).toStdString();
    }
}

// What spreadsheet programs write: a byte-order mark picks UTF-8 or UTF-16 either way round;
// without one, bytes that aren't UTF-8 read as Windows-1252 (Latin-1 beside it).
TEST(ImportText, ByteOrderMarksAndWesternBytes)
{
    // The euro sign tells the encodings apart: it is byte 0x80 in Windows-1252, where Latin-1 has
    // a control character.
    const QString row = QStringLiteral("name,password\nCafé €,pässword\n");
    // Writes the bytes by hand, mark first, so the result does not depend on the byte order of the
    // machine running the test.
    const auto utf16 = [&row](bool little) {
        QByteArray out = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : row) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            // Starts from a QByteArray because adding two chars would sum them as numbers. The
            // euro sign, U+20AC, becomes AC 20 in little-endian order and 20 AC in big-endian.
            out += little ? QByteArray(1, low) + high : QByteArray(1, high) + low;
        }
        return out;
    };
    // Once a mark has chosen an encoding there is no falling back: bytes that do not fit it give
    // no text at all. Only unmarked bytes get the second try as Windows-1252.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text;
    } cases[] = {
        {"UTF-8", row.toUtf8(), row},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + row.toUtf8(), row},
        {"UTF-16 little-endian", utf16(true), row},
        {"UTF-16 big-endian", utf16(false), row},
        {"Windows-1252", QByteArray("name,password\nCaf\xE9 \x80,p\xE4ssword\n"), row},
        {"Latin-1's own controls", QByteArray("a\x81\x9D"), QStringLiteral("a\u0081\u009D")},
        {"UTF-16 cut in a character", utf16(true).chopped(1), std::nullopt},
        {"a UTF-8 mark before other bytes", QByteArray("\xEF\xBB\xBF" "Caf\xE9"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultImport::text(c.bytes), c.text) << c.name;
    // Decoding and reading joined: the heading line is used up and one record remains.
    EXPECT_EQ(VaultImport::read(*VaultImport::text(utf16(false))).size(), 1);
}

TEST(ImportRead, HeadingsAndTheirSynonyms)
{
    // Any letter case, white space around; "login" and "username" both present: "username" wins
    // because it is tried first, whatever the column order.
    const auto records = VaultImport::read(
        u" Name ,\tURL, Login ,USERNAME,Password\nMail,https://mail.example.com,other,sam, pw \n");
    // rows leaves spaces in cells, so the trimming of the headings and of the password to pw
    // belongs to read.
    EXPECT_EQ(shown(records),
        std::vector<std::string> {
            "login|Mail|Website=https://mail.example.com|Username=sam|Password*=pw|notes="});

    // With both name and title, the title comes from "title".
    EXPECT_EQ(shown(VaultImport::read(u"name,title,password\nN,T,p")),
        std::vector<std::string> {"login|T|Website=|Username=|Password*=p|notes="});

    // No password and no notes column: nothing, however many rows. A header alone: nothing.
    EXPECT_TRUE(VaultImport::read(u"url,username\nexample.com,sam\nexample.org,kim").isEmpty());
    // The first line is taken as headings, never as a record.
    EXPECT_TRUE(VaultImport::read(u"name,url,username,password").isEmpty());
    EXPECT_TRUE(VaultImport::read(u"").isEmpty());
}

TEST(ImportRead, LoginsNotesAndTitles)
{
    // Titles such as "Imported note" are words of the interface, so the language is fixed before
    // reading.
    const Interface english(false);
    const QString text = QStringLiteral(
        "name,url,username,password,extra,type,totp\n"
        "Bank,https://bank.example.com,sam,pw1,,,\n"
        ",https://WWW.Shop.Example.com/login,kim,,,,\n" // no password: still a login
        ",,,,just text,,\n" // notes only: a note
        "Wifi,,,,,note,\n" // a note without text: nothing
        "Memo,,,,Pin 1234,note,\n"
        "Safe,http://sn,me,secret,Code 42,,\n" // the secure-note marker beats the password
        ",http://sn,,,Other text,,\n"
        "Cased,,sam,pw,,Note,\n" // the type is compared as written
        ",,,,,,\n" // all empty: skipped
        ",intranet,ana,pw2,,,\n"
        "Git,github.com,dev,pw3,,, otpauth://totp/Git?secret=JBFHX9CSUMMI2IFV \n"
        "Short,example.org,amy\n"); // cells beyond the row read as empty
    // Twelve rows give ten records: Wifi, a note without text, and the row of bare commas are
    // missing. The website stays as it was written even where the title was derived from it, and
    // the one-time code field exists only where its cell was filled.
    EXPECT_EQ(shown(VaultImport::read(text)),
        (std::vector<std::string> {
            "login|Bank|Website=https://bank.example.com|Username=sam|Password*=pw1|notes=",
            "login|shop.example.com|Website=https://WWW.Shop.Example.com/login|Username=kim|Password*=|notes=",
            "note|Imported note|notes=just text",
            "note|Memo|notes=Pin 1234",
            "note|Safe|notes=Code 42",
            "note|Imported note|notes=Other text",
            "login|Cased|Website=|Username=sam|Password*=pw|notes=",
            "login|Imported login|Website=intranet|Username=ana|Password*=pw2|notes=",
            "login|Git|Website=github.com|Username=dev|Password*=pw3|One-time code*=otpauth://totp/"
            "Git?secret=JBFHX9CSUMMI2IFV|notes=",
            "login|Short|Website=example.org|Username=amy|Password*=|notes=",
        }));

    // Takes over from the English one for the rest of the test; the titles are chosen at the time
    // of reading.
    const Interface arabic(true);
    const auto titles = VaultImport::read(u"name,url,username,password,notes\n,,,,text\n,x,u,p,\n");
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0].title, QStringLiteral("ملاحظة مستوردة"));
    EXPECT_EQ(titles[1].title, QStringLiteral("تسجيل دخول مستورد"));
}

// The code display reads only "One-time code": imported setups must land there to show as codes.
TEST(ImportRead, OneTimeCodesShowAsCodes)
{
    // The cell holds a bare secret, not an otpauth address, and must work as a code all the same.
    const auto records = VaultImport::read(u"title,url,username,password,otpauth\nA,a.com,u,p,JBFHX9CSUMMI2IFV\n");
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(VaultOTP::of(records[0]).has_value());
}

TEST(ImportExport, BothStyles)
{
    // With nothing to export the heading line is still written.
    const QList<VaultEntry> none;
    EXPECT_EQ(VaultImport::export_(none, VaultImport::Style::apple), "Title,URL,Username,Password,Notes,OTPAuth\n");
    EXPECT_EQ(VaultImport::export_(none, VaultImport::Style::google), "name,url,username,password,note\n");

    VaultEntry trashed = loginEntry("Old", "old.example.com", "u", "p");
    // Having a trash time is what keeps this entry out of both exports.
    trashed.trashed = 5;
    const QList<VaultEntry> entries {
        loginEntry("Mail", "mail.example.com", "sam", "a,b", {{VaultOTP::oneTimeCode, "otpauth://totp/m", true}},
            "line one\nline two"),
        test::entry(VaultRecord(VaultRecord::Kind::note, "Memo", QList<VaultRecord::Field> {}, "text")),
        test::entry(VaultRecord(VaultRecord::Kind::card, "Visa")),
        trashed,
        loginEntry("Say \"hi\"", "my site", "kim", "=1+1", {{"One-time code setup", "JBSWY3DP", true}}),
        test::entry(VaultRecord(VaultRecord::Kind::login, "Bare", QList<VaultRecord::Field> {})),
        loginEntry("Both", "http://both.example.com/x", "", "p",
            {{VaultOTP::oneTimeCode, "NEW", true}, {"One-time code setup", "OLD", true}}),
    };
    // Only cells holding a comma, a quote or a line break are put in quotes, and a quote inside is
    // doubled.
    EXPECT_EQ(VaultImport::export_(entries, VaultImport::Style::apple),
        "Title,URL,Username,Password,Notes,OTPAuth\n"
        "Mail,https://mail.example.com,sam,\"a,b\",\"line one\nline two\",otpauth://totp/m\n"
        "\"Say \"\"hi\"\"\",my site,kim,=1+1,,JBSWY3DP\n"
        "Bare,,,,,\n"
        "Both,http://both.example.com/x,,p,,NEW\n");
    // This style has no column for one-time codes, so they do not appear in it.
    EXPECT_EQ(VaultImport::export_(entries, VaultImport::Style::google),
        "name,url,username,password,note\n"
        "Mail,https://mail.example.com,sam,\"a,b\",\"line one\nline two\"\n"
        "\"Say \"\"hi\"\"\",my site,kim,=1+1,\n"
        "Bare,,,,\n"
        "Both,http://both.example.com/x,,p,\n");
}

// What we write, we read back as it was (the website gaining its scheme).
TEST(ImportExport, ReadsBackWhatItWrites)
{
    // The values hold commas, quotes, a CRLF and a lone CR, which survive only if quoted cells
    // keep their line ends unchanged.
    const QList<VaultEntry> entries {
        loginEntry("A, \"quoted\"", "a.example.com", "u\r\nv", "p\"w,", {{VaultOTP::oneTimeCode, "X", true}}, "n\rm"),
        loginEntry("B", "https://b.example.com/", "", "pw"),
    };
    // The apple style is used because it is the one that carries the code.
    const QList<VaultRecord> back = VaultImport::read(VaultImport::export_(entries, VaultImport::Style::apple));
    ASSERT_EQ(back.size(), 2);
    // Compared as readable lines, so kind, title, fields and notes are covered and nothing else of
    // the record.
    EXPECT_EQ(shown(back[0]),
        shown(loginEntry("A, \"quoted\"", "https://a.example.com", "u\r\nv", "p\"w,",
            {{VaultOTP::oneTimeCode, "X", true}}, "n\rm")
                  .record));
    EXPECT_EQ(shown(back[1]), shown(entries[1].record));
}

TEST(ImportSource, TableAndPageSettings)
{
    using VaultImport::Source;
    const QList<Source> all = allCases<Source>();
    QStringList raw;
    for (Source s : all) {
        raw.append(rawValue(s));
        // Raw values must lead back to the same source, with exact case, as the Apple check below
        // shows.
        EXPECT_EQ(fromRaw<Source>(rawValue(s)), s);
    }
    // Fixes both the spelling and the order of the sources.
    EXPECT_EQ(raw.join(u','), "apple,google,firefox,edge,onePassword,bitwarden,lastPass,other");
    EXPECT_EQ(fromRaw<Source>(u"Apple"), std::nullopt);
    EXPECT_EQ(VaultImport::short_(Source::other), "Other");
    EXPECT_EQ(VaultImport::symbol(Source::firefox), "safari");

    auto store = std::make_shared<MemorySettingsStore>();
    // Replaces a setting shared by the whole process, so it has to be undone at the end of the
    // test.
    QNLanguage::setOwn(store);
    {
        const Interface english(false);
        EXPECT_TRUE(VaultImport::steps(Source::google).startsWith("In Chrome, open https://passwords.google.com or"));
        EXPECT_TRUE(VaultImport::steps(Source::firefox).contains("(about:logins)"));
        // The stored page is read on each call: the next steps already show it in place of
        // about:logins.
        store->setValue(VaultImport::firefoxPageKey, "about:passwords");
        EXPECT_TRUE(VaultImport::steps(Source::firefox).contains("(about:passwords)"));
    }
    {
        // The page stored in the block above is still in effect here, so the two blocks cannot
        // change places.
        const Interface arabic(true);
        EXPECT_EQ(VaultImport::name(Source::apple), QStringLiteral("Apple Passwords وSafari"));
        EXPECT_EQ(VaultImport::short_(Source::other), QStringLiteral("غير ذلك"));
        EXPECT_EQ(VaultImport::name(Source::edge), "Microsoft Edge");
        // The address keeps its own direction inside the Arabic sentence.
        EXPECT_TRUE(VaultImport::steps(Source::firefox).contains(QStringLiteral("(\u2066about:passwords\u2069)")));
    }
    // Later tests in the same process must not find this test's store.
    QNLanguage::setOwn(nullptr);
}
