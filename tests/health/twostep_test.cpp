// The two-step directory: the shipped file, strict loading and the lookup by parent domains.
#include "health/TwoStep.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

TEST(TwoStepDirectory, ShippedFileDecodesWithCodesAndGuides)
{
    const TwoStep::Directory& shipped = TwoStep::shipped();
    ASSERT_GT(shipped.size(), 20);
    const std::optional<TwoStep> github = TwoStep::find("WWW.GitHub.com", shipped);
    ASSERT_TRUE(github);
    EXPECT_TRUE(github->codes());
    EXPECT_TRUE(github->guide());
}

// Loading is all or nothing. An empty guide is accepted, but a missing "d" in b.com also discards
// the sound a.com beside it, and so does a method given as text where a list belongs.
TEST(TwoStepDirectory, AnyFaultGivesAnEmptyDirectory)
{
    EXPECT_EQ(TwoStep::decode(R"({"a.com": {"n": "A", "m": ["sms"], "d": ""}})").size(), 1);
    for (const QByteArray& json :
        {QByteArray(R"({"a.com": {"n": "A", "m": ["totp"], "d": ""}, "b.com": {"n": "B", "m": []}})"),
            QByteArray(R"({"a.com": {"n": "A", "m": "totp", "d": ""}})"), QByteArray(R"([1])"), QByteArray("not json")})
        EXPECT_TRUE(TwoStep::decode(json).isEmpty()) << json.toStdString();
    EXPECT_TRUE(TwoStep::load(std::nullopt).isEmpty());
    EXPECT_TRUE(TwoStep::load(QStringLiteral("/nonexistent/TwoFactor.json")).isEmpty());

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(R"({"a.com": {"n": "A", "m": ["sms", "totp"], "d": "https://a.com/2fa"}})");
    // Closing writes out what is still buffered, and the file itself stays on disk until the
    // object goes, so load() can read it by name.
    file.close();
    const TwoStep::Directory loaded = TwoStep::load(file.fileName());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded["a.com"].codes());
    EXPECT_EQ(loaded["a.com"].guide(), QUrl("https://a.com/2fa"));
}

// Names are tried from longest to shortest: a.b.c.d, then b.c.d, then c.d, which is found. A lone
// last label is not tried, so "com" fails even though the directory holds it.
TEST(TwoStepDirectory, FindWalksParentDomainsButNeverTheTopLabel)
{
    const TwoStep s {"S", {"sms"}, "not an address"};
    TwoStep::Directory directory {{"c.d", s}, {"com", s}};
    EXPECT_TRUE(TwoStep::find("WWW.A.B.C.D", directory));
    EXPECT_FALSE(TwoStep::find("com", directory));
    EXPECT_FALSE(TwoStep::find("x.e", directory));
    // A text message is not a code from an app, and a guide that isn't a web address counts as
    // none.
    EXPECT_FALSE(s.codes());
    EXPECT_FALSE(s.guide());
    // Each longer name is looked up first.
    directory.insert("b.c.d", TwoStep {"B", {"totp"}, ""});
    EXPECT_EQ(TwoStep::find("a.b.c.d", directory)->n, "B");
    EXPECT_EQ(TwoStep::find("www.c.d", directory)->n, "S");
    // "www." goes wherever it stands; empty labels are skipped.
    EXPECT_EQ(TwoStep::find("a.www.b.c.d", directory)->n, "B");
    EXPECT_EQ(TwoStep::find("x..c.d.", directory)->n, "S");
    // Only a whole "www" label is dropped, so this stays one longer name and doesn't shorten to
    // c.d.
    EXPECT_FALSE(TwoStep::find("wwwc.d", directory));
}
