// The line recognisers of the notes reader, as tables: plain text, cleaned titles, blocks and
// heading lines, labelled lines, user/password lines, cards, expiry, IBAN, recovery phrases, web
// addresses, site names, masking, key-likeness and plain wording.
#include "import/VaultNotes.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using VaultNotes::Labelled;
using VaultNotes::UserPassword;

// The tables hold Arabic, dashes, curly quotes and emoji, so the literals are read as UTF-8.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(NotesPlain, MarkersTagsAndTheSevenEntities)
{
    // Entities are decoded once: "&amp;lt;" becomes "&lt;" and not "<". Entities outside the seven
    // stay as written. Anything between "<" and ">" goes as a tag, even in "a < b and c > d",
    // which leaves the two blanks around it. Carriage returns are dropped and outer blanks are
    // kept.
    const std::pair<const char*, const char*> cases[] = {
        {"<div>a</div><div>b</DIV>", "a\nb\n"},
        {"a<br>b<BR/>c<br />d</p>e</li>f</h1>g</h2>h</h3>i</tr>j", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj"},
        {"<span class=\"x\">Bank</span> <b>PIN</b>", "Bank PIN"},
        {"&nbsp;&amp;&lt;&gt;&quot;&#39;&apos;", " &<>\"''"},
        {"&copy; &euro;", "&copy; &euro;"},
        {"&amp;lt;", "&lt;"},
        {"line\r\nnext\r", "line\nnext"},
        {"a < b and c > d", "a  d"},
        {"  kept  ", "  kept  "},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(VaultNotes::plain(s(body)), s(expected)) << body;
}

TEST(NotesPlain, CleanTitles)
{
    // Words for the kind of content are cut from the end, together with the punctuation that
    // joined them. A title made only of such words becomes empty. Only whole words count, so
    // "Keychain" and "Passport" survive.
    const std::pair<const char*, const char*> cases[] = {
        {"Netflix login details", "Netflix"},
        {"Wi-Fi: codes & keys", "Wi-Fi"},
        {"PIN codes", ""},
        {"  Stripe keys ", "Stripe"},
        {"Keychain passwords", "Keychain"},
        {"Passport", "Passport"},
        {"Bank — PINs, codes", "Bank"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(VaultNotes::cleanTitle(s(title)), s(expected)) << title;
}

TEST(NotesPlain, HeadingLines)
{
    // A heading has either leading "#" marks or a single colon at its very end. "Password:
    // hunter2" has text after the colon, "a:b:" has a second colon, and the long line has 44
    // characters before its colon, so all three are refused.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"# Bank #", QStringLiteral("Bank")},
        {"### Work", QStringLiteral("Work")},
        {"Home wifi:", QStringLiteral("Home wifi")},
        {"Password: hunter2", std::nullopt},
        {"a:b:", std::nullopt},
        {"This heading is far too long to be a heading:", std::nullopt},
        {"Plain line", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(VaultNotes::headingText(s(line)), expected) << line;
}

TEST(NotesPlain, Blocks)
{
    using B = VaultNotes::Block;
    // Paragraphs are blocks; a first line that looks like a title becomes the heading.
    EXPECT_EQ(VaultNotes::blocks(QStringLiteral("Netflix\nuser: ann\npassword: x1y2z3\n\nGym\nlocker 12")),
        (QList<B> {{QStringLiteral("Netflix"), {QStringLiteral("user: ann"), QStringLiteral("password: x1y2z3")}},
            {QStringLiteral("Gym"), {QStringLiteral("locker 12")}}}));
    // A heading followed by an empty line is lost; a labelled first line is no title.
    EXPECT_EQ(VaultNotes::blocks(QStringLiteral("Bank:\n\npin: 1234\n")),
        (QList<B> {{std::nullopt, {QStringLiteral("pin: 1234")}}}));
    // A heading line replaces a heading that had no lines yet; "#" lines start a block.
    EXPECT_EQ(VaultNotes::blocks(QStringLiteral("Old:\n# New\n  a=1 \n# Next\nb=2")),
        (QList<B> {{QStringLiteral("New"), {QStringLiteral("a=1")}}, {QStringLiteral("Next"), {QStringLiteral("b=2")}}}));
    // Runs of four digits, "=" or more than 40 characters keep a first line a line.
    EXPECT_EQ(VaultNotes::blocks(QStringLiteral("Locker 1234\n- Front door -\nx")).first().heading, std::nullopt);
    // The same line becomes a heading once it comes first, with its dashes trimmed. In the check
    // above, "Locker 1234" stood before it and had already made the block one without a heading.
    EXPECT_EQ(VaultNotes::blocks(QStringLiteral("- Front door -\nx")).first().heading, QStringLiteral("Front door"));
    // Lines that are empty or only blanks make no block at all, not an empty one.
    EXPECT_TRUE(VaultNotes::blocks(QStringLiteral("\n\n \n")).isEmpty());
}

TEST(NotesLines, Labelled)
{
    // Labels in several wordings and languages map to one fixed kind. A bullet, quotes and a
    // filler "is" are trimmed from the value. The longer label wins, so "Account name" is a name
    // and not an account. A PIN with a blank or a dash inside, or with 13 digits, is refused,
    // while a closing "#" is allowed.
    const std::pair<const char*, std::optional<Labelled>> cases[] = {
        {"Password: is hunter22", Labelled {"password", "hunter22"}},
        {"- pwd = “s3cret”", Labelled {"password", "s3cret"}},
        {"Passport number: 123", std::nullopt},
        {"pin code: 4821", Labelled {"pin", "4821"}},
        {"PIN: 12 34", std::nullopt},
        {"PIN: 1234567890123", std::nullopt},
        {"Account name: Ann Lee", Labelled {"name", "Ann Lee"}},
        {"Account number 12345678", Labelled {"account", "12345678"}},
        {"user id: ann", Labelled {"username", "ann"}},
        {"E-mail: a@b.co", Labelled {"email", "a@b.co"}},
        {"Wi-Fi name: Home", Labelled {"network", "Home"}},
        {"Serial number: ABC-123", Labelled {"licence", "ABC-123"}},
        {"mot de passe : bonjour9", Labelled {"password", "bonjour9"}},
        {"كلمة السر: سر١٢٣", Labelled {"password", "سر١٢٣"}},
        {"Sort code: 20-00-00", Labelled {"sort", "20-00-00"}},
        {"Password:", std::nullopt},
        {"Passwords are great", std::nullopt},
        {"Door code - 1234#", Labelled {"pin", "1234#"}},
        {"combo: 12-34", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(VaultNotes::labelled(s(line)), expected) << line;
    // Two separate limits: a value of 201 characters is too long, and a line beyond maxLine is
    // refused even when its value is one letter followed by blanks.
    EXPECT_FALSE(VaultNotes::labelled(QStringLiteral("password: ") + QString(201, u'x')));
    EXPECT_FALSE(VaultNotes::labelled(QStringLiteral("password: x") + QString(VaultNotes::maxLine, u' ')));
}

TEST(NotesLines, UserSlashPassword)
{
    // The expected values are user, password and the name before them. Without an "@" in the user
    // part the password needs a digit, so "ann / hunterxx" fails and "ann | pa55word" passes. The
    // name in the last case has 47 characters, over the limit of 40. Addresses and
    // "admin:abc/def1" fail because they split into more than two parts.
    const std::pair<const char*, std::optional<UserPassword>> cases[] = {
        {"Netflix: ann@mail.com / hunter2x", UserPassword {"ann@mail.com", "hunter2x", "Netflix"}},
        {"Netflix: ann / hunterxx", std::nullopt},
        {"ann | pa55word", UserPassword {"ann", "pa55word", ""}},
        {"https://example.com:8080/path", std::nullopt},
        {"server admin:abc/def1", std::nullopt},
        {"http.user / secret99", std::nullopt},
        {"A very long name that goes on and on past forty: ann / secret99", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(VaultNotes::userSlashPassword(s(line)), expected) << line;
}

TEST(NotesLines, CardsExpiryAndIban)
{
    EXPECT_EQ(VaultNotes::cardNumber(QStringLiteral("card 4111 1111 1111 1111 ok")), QStringLiteral("4111111111111111"));
    // Arabic digits are accepted and come back as ASCII ones, with the dashes removed.
    EXPECT_EQ(VaultNotes::cardNumber(s("٤١١١-١١١١-١١١١-١١١١")), QStringLiteral("4111111111111111"));
    // The check sum of the number above is 30. Ending in 2 makes it 31, which is no multiple of
    // ten.
    EXPECT_FALSE(VaultNotes::cardNumber(QStringLiteral("4111 1111 1111 1112")));
    EXPECT_FALSE(VaultNotes::cardNumber(QStringLiteral("4111 1111 1111")));
    // Seventeen digits in a row: the valid number inside a longer run must not be cut out of it.
    EXPECT_FALSE(VaultNotes::cardNumber(QStringLiteral("94111 1111 1111 1111")));
    // The first candidate sums to 64 and fails, so the search has to go on to the next one instead
    // of giving up.
    EXPECT_EQ(VaultNotes::cardNumber(QStringLiteral("1234 5678 9012 3456, 4111111111111111")),
        QStringLiteral("4111111111111111"));

    // An empty text passes because its sum is zero, so luhn() says nothing about length and a
    // caller has to check that itself.
    EXPECT_TRUE(VaultNotes::luhn(QString()));
    // The sum is 70 here and 67 when the last digit is 0. A blank between the digits fails
    // outright, so separators must be removed beforehand.
    EXPECT_TRUE(VaultNotes::luhn(QStringLiteral("79927398713")));
    EXPECT_FALSE(VaultNotes::luhn(QStringLiteral("79927398710")));
    EXPECT_FALSE(VaultNotes::luhn(QStringLiteral("7992 7398 713")));
    EXPECT_TRUE(VaultNotes::luhn(s("٧٩٩٢٧٣٩٨٧١٣")));

    // The month needs two digits from 01 to 12, and blanks around the slash are dropped. The year
    // keeps the length it was written with. "101/27" is refused because its "01/27" is the tail of
    // a longer number.
    const std::pair<const char*, std::optional<QString>> expiries[] = {
        {"exp 1/27", std::nullopt},
        {"exp 01 / 27", QStringLiteral("01/27")},
        {"12/2031", QStringLiteral("12/2031")},
        {"13/27", std::nullopt},
        {"11/1999", std::nullopt},
        {"101/27", std::nullopt},
    };
    for (const auto& [text, expected] : expiries)
        EXPECT_EQ(VaultNotes::expiry(s(text)), expected) << text;

    EXPECT_EQ(VaultNotes::iban(QStringLiteral("IBAN: GB29 NWBK 6016 1331 9268 19")), QStringLiteral("GB29NWBK60161331926819"));
    EXPECT_EQ(VaultNotes::iban(QStringLiteral("DE89370400440532013000")), QStringLiteral("DE89370400440532013000"));
    // Small letters are refused, although the same number in capitals is accepted above.
    EXPECT_FALSE(VaultNotes::iban(QStringLiteral("gb29 nwbk 6016 1331 9268 19")));
    EXPECT_FALSE(VaultNotes::iban(QStringLiteral("GB29 NWBK")));
}

TEST(NotesLines, RecoveryPhrases)
{
    // Thirteen words, one more than a phrase of twelve, so that the whole list can serve as a
    // wrong length below.
    const QStringList words {"apple", "river", "stone", "cloud", "eagle", "piano", "tiger", "lemon", "house",
        "quiet", "zebra", "north", "ocean"};
    QStringList numbered;
    for (int i = 0; i < 12; ++i)
        numbered << QString::number(i + 1) + QStringLiteral(". ") + words.at(i);
    EXPECT_EQ(VaultNotes::seedPhrase(numbered), QStringList(words.mid(0, 12)).join(u' '));
    // Three words on the first line and nine on the second make twelve. Numbering, commas and
    // semicolons are dropped and capitals are lowered, so the result equals that of the numbered
    // list.
    EXPECT_EQ(VaultNotes::seedPhrase({QStringLiteral("1) Apple, river; stone"), words.mid(3, 9).join(u' ')}),
        QStringList(words.mid(0, 12)).join(u' '));
    QStringList long9 = numbered;
    // "elephants" has nine letters, which is too long for a word of a phrase. One bad word refuses
    // the whole phrase.
    long9[4] = QStringLiteral("5. elephants");
    EXPECT_FALSE(VaultNotes::seedPhrase(long9));
    EXPECT_FALSE(VaultNotes::seedPhrase(words));
    // Twelve pieces again, but the last one holds a digit, so the count alone is not enough.
    EXPECT_FALSE(VaultNotes::seedPhrase({words.mid(0, 11).join(u' ') + QStringLiteral(" x1")}));
}

TEST(NotesLines, WebAddressesAndSites)
{
    // Any dotted name ending in letters counts, so "notes.md" is found and "v1.2" is not. An
    // address runs up to the next blank and keeps its capitals. For an e-mail address the match
    // starts after the "@".
    const std::pair<const char*, std::optional<QString>> addresses[] = {
        {"see notes.md today", QStringLiteral("notes.md")},
        {"Login at https://www.Shop.example/sign-in?x=1 now", QStringLiteral("https://www.Shop.example/sign-in?x=1")},
        {"no dotted name here", std::nullopt},
        {"ann@mail.com", QStringLiteral("mail.com")},
        {"@mail.com", QStringLiteral("mail.com")},
        {"v1.2", std::nullopt},
    };
    for (const auto& [text, expected] : addresses)
        EXPECT_EQ(VaultNotes::website(s(text)), expected) << text;

    const std::pair<const char*, const char*> names[] = {
        {"https://www.shop.example/sign-in", "Shop"},
        {"mail.google.com", "Mail"},
        {"netflix.com", "Netflix"},
        {"", ""},
    };
    for (const auto& [address, expected] : names)
        EXPECT_EQ(VaultNotes::siteName(s(address)), s(expected)) << address;

    EXPECT_EQ(VaultNotes::guessSite(QStringLiteral("My Netflix")), QStringLiteral("netflix.com"));
    // Matching finds a known name inside a longer title, and a former name leads to the present
    // address. A title with no known name gives nothing, not an empty text.
    EXPECT_EQ(VaultNotes::guessSite(QStringLiteral("Gmail and Google")), QStringLiteral("google.com"));
    EXPECT_EQ(VaultNotes::guessSite(QStringLiteral("Twitter")), QStringLiteral("x.com"));
    EXPECT_EQ(VaultNotes::guessSite(QStringLiteral("Gym")), std::nullopt);
    // Pins the size of the table, so adding or removing a site means changing this number too.
    EXPECT_EQ(VaultNotes::knownSites().size(), 35);
}

TEST(NotesLines, MaskingKeyLikenessAndWording)
{
    // Short values show nothing, longer ones their first two characters. The dots stop at eight,
    // so 30 letters give 2 and 8 and the real length stays hidden. An emoji counts as one
    // character although it takes two QChars: five give 2 shown and 3 dots.
    const std::pair<const char*, const char*> masks[] = {
        {"", ""},
        {"1234", "••••"},
        {"abcdef", "ab••••"},
        {"abcdefghijklmnopqrstuvwxyz0123", "ab••••••••"},
        {"😀😀😀😀😀", "😀😀•••"},
    };
    for (const auto& [value, expected] : masks)
        EXPECT_EQ(VaultNotes::mask(s(value)), s(expected)) << value;

    // Only the name and the value are set, the two things these checks vary.
    auto key = [](const char* name, QString value) {
        VaultKeys::Found f;
        f.name = QString::fromUtf8(name);
        f.value = value;
        return f;
    };
    EXPECT_FALSE(VaultNotes::isKeyLike(key("PASSWORD", QStringLiteral("correct-horse-battery"))));
    // Either side can decide: here the name is enough for a value as short as "abc", and in the
    // next check the lead of the value is enough for the name "pw".
    EXPECT_TRUE(VaultNotes::isKeyLike(key("STRIPE_SECRET_KEY", QStringLiteral("abc"))));
    EXPECT_TRUE(VaultNotes::isKeyLike(key("pw", QStringLiteral("sk-proj-") + QString(32, u'q'))));
    EXPECT_TRUE(VaultNotes::isKeyLike(key("my token", QStringLiteral("abc"))));
    EXPECT_FALSE(VaultNotes::isKeyLike(key("Server", QStringLiteral("abc"))));
    EXPECT_FALSE(VaultNotes::isKeyLike(key("Code", QStringLiteral("abc"))));

    // Several words of letters only. One long word or a single digit is enough to fail.
    EXPECT_TRUE(VaultNotes::isPlainWordish(QStringLiteral("correct horse battery")));
    EXPECT_FALSE(VaultNotes::isPlainWordish(QStringLiteral("correcthorse")));
    EXPECT_FALSE(VaultNotes::isPlainWordish(QStringLiteral("correct horse 1")));
}

} // namespace

namespace {

// The recognisers search in linear time; here they are held to the plain patterns they stand
// for, over random lines made of the pieces those patterns care about.
std::optional<UserPassword> userSlashPasswordByPattern(const QString& line)
{
    // The user part is an e-mail address, or 3 to 40 plain characters that start the line or
    // follow a blank. Then come one separator and 6 to 64 characters without a blank, up to the
    // end of the line.
    static const QRegularExpression re(
        QStringLiteral("([^\\s/|:]+@[^\\s/|:]+\\.[A-Za-z]{2,}|(?<=^|\\s)[A-Za-z0-9._-]{3,40})\\s*[/|:]\\s*(\\S{6,64})\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    QString name = line.left(m.capturedStart(0));
    while (!name.isEmpty() && (name.front().isSpace() || QStringView(u"-–—:").contains(name.front())))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back().isSpace() || QStringView(u"-–—:").contains(name.back())))
        name.chop(1);
    if (name.size() > 40)
        return std::nullopt;
    // The whole match is split again rather than its groups used, so a separator inside the
    // password shows up as an extra piece. "admin:abc/def1" gives three and is refused below.
    QStringList pieces;
    for (const QString& piece : m.captured(0).split(QRegularExpression(QStringLiteral("[/|:]")), Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty())
            pieces << piece.trimmed();
    if (pieces.size() != 2 || pieces.at(1).startsWith(QLatin1String("//"))
        || pieces.at(0).toLower().startsWith(QLatin1String("http")))
        return std::nullopt;
    // The digit stands in for the missing "@": without either, two words around a slash would be
    // taken for a login.
    const bool digit = std::any_of(pieces.at(1).begin(), pieces.at(1).end(), [](QChar c) { return c.isDigit(); });
    if (!pieces.at(0).contains(u'@') && !digit)
        return std::nullopt;
    return UserPassword {pieces.at(0), pieces.at(1), name};
}

std::optional<QString> websiteByPattern(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("(https?://)?([a-z0-9-]+\\.)+[a-z]{2,}(/[^\\s]*)?"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    // Only the path can contain an "@", as the host pattern has none. Such a match ends the search
    // with nothing, and later addresses in the text are not tried.
    if (!m.hasMatch() || m.captured(0).contains(u'@'))
        return std::nullopt;
    return m.captured(0);
}

TEST(NotesLines, LinearSearchesAgreeWithThePatterns)
{
    // Separators, blanks, digits and address parts, mixed with pieces of ten characters that reach
    // the length limits quickly. "é" and the emoji test letters outside ASCII and characters of
    // two QChars.
    const QStringList pieces {"a", "b", "Z", "1", "9", "@", ".", "/", "|", ":", " ", "  ", "-", "_", "é", "😀", "co",
        "com", "http", "https://", "abcdefghij", "1234567890", "\t", "www."};
    // A fixed seed and unsigned arithmetic that wraps give the same lines on each run, so a
    // disagreement can be repeated.
    quint32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the upper ones are used, giving 0 to
        // 32767.
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 20000; ++round) {
        QString line;
        const int count = 1 + int(next() % 24);
        for (int i = 0; i < count; ++i)
            line += pieces.at(int(next() % pieces.size()));
        // The first disagreement ends the test and prints its line, which can then be added to a
        // table above.
        ASSERT_EQ(VaultNotes::userSlashPassword(line), userSlashPasswordByPattern(line)) << line.toStdString();
        ASSERT_EQ(VaultNotes::website(line), websiteByPattern(line)) << line.toStdString();
    }
}

} // namespace
